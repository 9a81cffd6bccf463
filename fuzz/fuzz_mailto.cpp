// The mailto address that carries a message body to xdg-email: it holds
// only unreserved characters and %HH escapes after "mailto:?body=", and
// decoding it gives the body back byte for byte, but for its line breaks,
// which a mail may carry as CR LF: read as lines, the two are the same. It
// is what xdg-email is given.

#include "fuzzcheck.h"

#include "platform/mail.h"

#include <cstdint>

using namespace lexoria;

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower-case hex is not what the encoder writes
}

bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

// The lines of a text: CR LF, CR and LF each end one.
QByteArray withCrLf(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray address = Internal::mailtoForBody(body);
    const QByteArray prefix("mailto:?body=");
    FUZZ_CHECK(address.startsWith(prefix), "an address with no recipient and a body");
    QByteArray decoded;
    for (qsizetype i = prefix.size(); i < address.size(); ++i) {
        const char c = address[i];
        if (c == '%') {
            FUZZ_CHECK(i + 2 < address.size(), "an escape has two digits");
            const int hi = hexValue(address[i + 1]), lo = hexValue(address[i + 2]);
            FUZZ_CHECK(hi >= 0 && lo >= 0, "escapes are upper-case hex");
            decoded += char(hi * 16 + lo);
            i += 2;
        } else {
            FUZZ_CHECK(unreserved(c), "only unreserved characters stand for themselves");
            decoded += c;
        }
    }
    FUZZ_CHECK(decoded == body || decoded == withCrLf(body),
        "decoding the address gives the body back, its lines alike");
    const QStringList args = XdgEmailMail::bodyArguments(body);
    FUZZ_CHECK(args.join(QChar(0)).toLatin1().contains(address), "the address is what is passed");
    return 0;
}
