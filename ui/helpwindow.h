#pragma once

#include "ui/helpviewer.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include <memory>

class QSplitter;
class QHelpContentWidget;
class QHelpEngine;
class QHelpIndexWidget;
class QHelpSearchQueryWidget;
class QHelpSearchResultWidget;
class QLineEdit;
class QTabWidget;

namespace lexoria {

/// The page area of the help window: shows pages of the help collection by
/// their qthelp:// addresses and hands other links to the desktop.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    HelpBrowser(QHelpEngine &engine, QWidget *parent);

    QVariant loadResource(int type, const QUrl &name) override;

private:
    void follow(const QUrl &url);

    QHelpEngine &m_engine;
};

/// The program's manual in a window of its own: contents, an index with its
/// finder line and a full-text search on the left, the page on the right.
///
/// The manual comes as a help collection (lexoria.qhc) with its compressed
/// pages (lexoria.qch), both made by qhelpgenerator when the program is
/// built. The collection is opened from a private copy in the user's cache,
/// since the help engine writes into its collection and keeps its search
/// index beside it, and an installed collection is not the user's to write.
class HelpWindow : public QMainWindow, public HelpViewer
{
    Q_OBJECT

public:
    /// Folders searched for the collection, in order: "help" beside the
    /// program (the build folder, a Windows installation), then the
    /// installation's share/lexoria/help.
    static QStringList defaultFolders();
    /// The private folder for the collection's copy and its search index.
    static QString defaultCacheFolder();
    /// The address of a page of the manual ("tables.html", "panes.html#convert").
    static QUrl topicUrl(const QString &page);

    /// Opens the first collection found in `folders` through a copy in
    /// `cacheFolder`; nullptr when none can be opened, `error` then says why.
    static std::unique_ptr<HelpWindow> create(
        const QStringList &folders, const QString &cacheFolder, QString *error = nullptr);
    ~HelpWindow() override;

    QWidget *widget() override { return this; }
    void showContents() override;
    void showIndex() override;
    void showTopic(const QString &page) override;

    Tab currentTab() const override;
    QUrl currentUrl() const override;
    QLineEdit *indexFinder() const override { return m_finder; }
    QHelpIndexWidget *indexList() const { return m_index; }
    QHelpContentWidget *contentsTree() const { return m_contents; }
    QHelpSearchQueryWidget *searchQuery() const { return m_query; }
    QHelpSearchResultWidget *searchResults() const { return m_results; }
    HelpBrowser *browser() const override { return m_browser; }
    QHelpEngine &engine() const { return *m_engine; }

signals:
    /// A page was shown (by any way: contents, index, search, link, history).
    void pageShown(const QUrl &url);

private:
    explicit HelpWindow(std::unique_ptr<QHelpEngine> engine);
    void build();
    void present(Tab tab);
    void syncContents(const QUrl &page);
    void fitContents();

    std::unique_ptr<QHelpEngine> m_engine;
    QSplitter *m_split = nullptr;
    QTabWidget *m_tabs = nullptr;
    QHelpContentWidget *m_contents = nullptr;
    QLineEdit *m_finder = nullptr;
    QHelpIndexWidget *m_index = nullptr;
    QHelpSearchQueryWidget *m_query = nullptr;
    QHelpSearchResultWidget *m_results = nullptr;
    HelpBrowser *m_browser = nullptr;
};

} // namespace lexoria
