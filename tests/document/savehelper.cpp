// A separate process for the cases that need one: a save under another user
// (privileges dropped), under a file-size limit or a fault-injecting preload,
// and the saves that the kill campaign interrupts.
//
//   document_save_helper save FILE SOURCE [FSIZE]  save SOURCE's bytes as Cyrillic text
//   document_save_helper open FILE                 open FILE
//   document_save_helper loop FILE SOURCE1 SOURCE2 save the two in turn, forever
//
// Messages shown go to stdout, one a line. Exit status: 0 done, 1 failed,
// 2 bad arguments.

#include "helper_fakes.h"

#include "app/lexoriaapp.h"
#include "document/lexoriadoc.h"
#include "lexoria/core/codepage.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

using namespace lexoria;
using namespace lexoria::Testing;

namespace {

Text load(const char *path)
{
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    const QByteArray b = f.readAll();
    return decodeWindows1251(std::string_view(b.constData(), std::size_t(b.size())));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const QString target = QFile::decodeName(argv[2]);

    DocumentRig rig;
    FakePane &upper = rig.upper;
    FakePane &lower = rig.lower;
    ScriptedPrompter &prompter = rig.prompter;
    CLexoriaDoc &doc = rig.doc;

    bool ok = false;
    if (mode == "save" && argc >= 4) {
        // Whichever kind the name means, the file gets the source's bytes.
        upper.text = lower.text = load(argv[3]);
        if (argc >= 5) {
            const rlim_t limit = rlim_t(std::strtoull(argv[4], nullptr, 10));
            const rlimit r { limit, limit };
            if (setrlimit(RLIMIT_FSIZE, &r) != 0)
                return 2;
        }
        // "As transliterated?": no.
        prompter.setAnswers(QList<Prompter::Answer>(8, Prompter::Answer::No));
        ok = doc.SaveTextFile(target);
    } else if (mode == "open") {
        prompter.setAnswers(QList<Prompter::Answer>(8, Prompter::Answer::No));
        ok = doc.OpenTextFile(target);
    } else if (mode == "loop" && argc >= 5) {
        const Text texts[2] = { load(argv[3]), load(argv[4]) };
        for (unsigned long n = 0;; ++n) {
            upper.text = lower.text = texts[n % 2];
            prompter.setAnswers({ Prompter::Answer::No });
            if (!doc.SaveTextFile(target))
                break;
        }
    } else {
        return 2;
    }
    for (const QString &t : prompter.texts())
        std::printf("%s\n", t.toUtf8().constData());
    return ok ? 0 : 1;
}
