#pragma once
// The help window: the user guide, read from the compiled help collection (Digitize.qhc with
// its Digitize.qch), shown as pages with a contents tree, an index and Back, Forward and Home.
// Topics are found by their help context numbers, which the help project gives each topic as
// its identifier. A collection that cannot be opened is explained in the window itself.
//
// HelpWindowBackend puts the window behind HtmlHelpA: one window, created at the first request
// and reused for every later one.

#include "help/HtmlHelp.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <memory>

class HelpBrowser;
class QAction;
class QHelpContentWidget;
class QHelpEngine;
class QHelpIndexWidget;
class QLineEdit;
class QTabWidget;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    // Opens the collection at `path`, unless it is the one already open. When it cannot be
    // opened the page view says why, and later requests try again.
    bool OpenCollection(const QString &path);
    bool CollectionOpen() const;
    QString CollectionFile() const;

    // The page of the topic carrying a help context number; empty when none carries it.
    QUrl TopicForContext(std::int32_t context) const;
    // The guide's main page.
    QUrl DefaultTopic() const;

    void ShowContext(std::int32_t context);
    // Shows the index narrowed to the entries that contain `keyword`, the best match chosen.
    void ShowIndex(const QString &keyword);
    void ShowDefaultTopic();

    QUrl CurrentUrl() const;
    QString CurrentTitle() const;
    QString PageText() const;
    bool IndexShown() const;
    // The index entry chosen by the keyword, or empty.
    QString CurrentIndexEntry() const;

private:
    void CloseCollection();
    void ShowProblem(const QString &heading, const QString &explanation);
    void ShowPage(const QUrl &url);
    // Titles the window after the page shown and marks its contents entry.
    void PageChanged(const QUrl &page);

    HelpBrowser *browser_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QWidget *contentsPage_ = nullptr;
    QWidget *indexPage_ = nullptr;
    QLineEdit *indexFilter_ = nullptr;
    QAction *back_ = nullptr;
    QAction *forward_ = nullptr;

    QString collectionFile_;
    QHelpEngine *engine_ = nullptr;
    QPointer<QHelpContentWidget> contents_;
    QPointer<QHelpIndexWidget> index_;
};

class HelpWindowBackend : public HtmlHelpBackend {
public:
    // `programFolder` is the folder the program runs from; empty means the running program's
    // own. Tests give a build folder or a folder laid out like an installation.
    explicit HelpWindowBackend(QString programFolder = {});
    ~HelpWindowBackend() override;

    void *HtmlHelp(void *owner, const char *file, std::uint32_t command,
                   std::intptr_t data) override;

    // Where the help file `file` is read from. An absolute path is taken as it is. A relative
    // name is looked for first where an installation puts the guide, share/qorn-digitizer
    // reached from the program's folder, then beside the program, where a build tree keeps it.
    // When it is in neither, the installed place is named, as the place it belongs. Empty when
    // no file is named.
    QString ResolveHelpFile(const char *file) const;
    // The one help window; null until the first request opens it.
    HelpWindow *Window() const;

private:
    QString programFolder_;
    std::unique_ptr<HelpWindow> window_;
};
