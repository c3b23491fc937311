/*
 * A help window for a Qt help collection: a toolbar with Back, Forward and Home, Contents and
 * Index tabs, and a HelpBrowser page view. OpenCollection makes a QHelpEngine for the file,
 * requires it to yield a default page, and puts the engine's contents and index views into the
 * tabs; CloseCollection removes views, then engine. The Show methods navigate the browser, and
 * PageChanged keeps the window title and the marked contents entry in step with the page.
 * HelpWindowBackend answers the HTML help commands: it resolves the file, makes the window on
 * first use, opens the collection, carries out the command, and always shows the window.
 */
#include "help/HelpWindow.h"

#include "help/HelpBrowser.h"
#include "help/ProgramIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpContentItem>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const char *const WindowTitle = "QORN Digitizer Help";

// The layout is returned so a caller can add to it; OpenCollection later reaches it through the
// page's layout().
QVBoxLayout *PageLayout(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QString::fromLatin1(WindowTitle));
    setWindowIcon(ProgramIcon());
    // An open help window must not keep the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 640);

    auto *toolBar = new QToolBar(this);
    back_ = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"));
    forward_ = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"));
    QAction *home = toolBar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("Home"));
    back_->setObjectName(QStringLiteral("BackAction"));
    forward_->setObjectName(QStringLiteral("ForwardAction"));
    home->setObjectName(QStringLiteral("HomeAction"));
    // Both start disabled; the browser's backwardAvailable and forwardAvailable signals enable
    // them as history builds up.
    back_->setEnabled(false);
    forward_->setEnabled(false);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("HelpTabs"));
    contentsPage_ = new QWidget;
    // The Contents page stays empty until a collection supplies its contents view.
    PageLayout(contentsPage_);
    indexPage_ = new QWidget;
    indexFilter_ = new QLineEdit;
    indexFilter_->setObjectName(QStringLiteral("IndexFilter"));
    indexFilter_->setPlaceholderText(tr("Type a keyword"));
    indexFilter_->setClearButtonEnabled(true);
    PageLayout(indexPage_)->addWidget(indexFilter_);
    tabs_->addTab(contentsPage_, tr("&Contents"));
    tabs_->addTab(indexPage_, tr("&Index"));

    browser_ = new HelpBrowser;

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(tabs_);
    splitter->addWidget(browser_);
    // The browser, not the tabs, takes any extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);

    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, &HelpWindow::ShowDefaultTopic);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    // The signal names the new page: while it is emitted, source() still gives the old one.
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::PageChanged);
    // index_ is null before a collection opens, yet the filter can already be typed into.
    connect(indexFilter_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (index_ != nullptr)
            index_->filterIndices(text);
    });
    connect(indexFilter_, &QLineEdit::returnPressed, this, [this] {
        if (index_ != nullptr)
            index_->activateCurrentItem();
    });
}

HelpWindow::~HelpWindow()
{
    // Deletes the views before the engine, as CloseCollection orders it.
    CloseCollection();
}

bool HelpWindow::OpenCollection(const QString &path)
{
    // Comparing absolute paths keeps the same file named two ways from being reopened; an empty
    // path stays empty and leads to the not-found page.
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    // The same collection already open: nothing is reloaded, so the page and history stay.
    if (engine_ != nullptr && absolute == collectionFile_)
        return true;
    CloseCollection();
    collectionFile_ = absolute;

    const QString missing = tr("QORN Digitizer keeps its guide in the files Digitize.qhc and "
                               "Digitize.qch, in the folder share/qorn-digitizer of its "
                               "installation (/usr/share/qorn-digitizer for "
                               "/usr/bin/qorn-digitizer), or beside the program when it runs "
                               "from its build folder. Reinstall the program, or copy both "
                               "files into the folder named above, then ask for help again.");
    // The engine stays null here, so CollectionOpen reports false and ShowContext shows nothing
    // over this page.
    if (absolute.isEmpty() || !QFileInfo(absolute).isFile()) {
        ShowProblem(tr("The help file %1 was not found.").arg(absolute.isEmpty() ? tr("(none)")
                                                                                 : absolute),
                    missing);
        return false;
    }

    engine_ = new QHelpEngine(absolute, this);
    // The collection lies beside the program, where the user may not write.
    engine_->setReadOnly(true);
    // A collection that sets up but yields no default page, or an empty one, counts as unreadable,
    // so Home and ShowIndex can rely on DefaultTopic once a collection is open.
    if (!engine_->setupData() || DefaultTopic().isEmpty()
        || engine_->fileData(DefaultTopic()).isEmpty()) {
        // The reason is taken before CloseCollection deletes the engine that holds it.
        const QString reason = engine_->error();
        CloseCollection();
        // CloseCollection cleared the name; it is set again so CollectionFile reports the file
        // that failed.
        collectionFile_ = absolute;
        // ShowProblem puts the explanation in as HTML, so the engine's message is escaped here.
        ShowProblem(tr("The help file %1 could not be read.").arg(absolute),
                    (reason.isEmpty() ? QString() : reason.toHtmlEscaped() + QStringLiteral(" "))
                        + missing);
        return false;
    }

    // The browser reads pages from the engine from here on.
    browser_->SetHelpEngine(engine_);
    contents_ = engine_->contentWidget();
    contents_->setObjectName(QStringLiteral("HelpContents"));
    contentsPage_->layout()->addWidget(contents_);
    // A single click opens an entry's page, as in the index; Enter and a double click reach
    // the same page, which is then already shown.
    connect(contents_, &QAbstractItemView::clicked, this, [this](const QModelIndex &entry) {
        if (const QHelpContentItem *item = engine_->contentModel()->contentItemAt(entry))
            ShowPage(item->url());
    });
    connect(contents_, &QHelpContentWidget::linkActivated, this, [this](const QUrl &link) {
        // A click has already shown this page through the handler above, so it is not loaded a
        // second time.
        if (link != browser_->source())
            ShowPage(link);
    });

    index_ = engine_->indexWidget();
    index_->setObjectName(QStringLiteral("HelpIndex"));
    indexPage_->layout()->addWidget(index_);
    connect(index_, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink &document) { ShowPage(document.url); });
    connect(index_, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink> &documents) {
                // A keyword with several pages opens the first of them.
                if (!documents.isEmpty())
                    ShowPage(documents.constFirst().url);
            });
    // The index is built in the background; narrow it again once it is there.
    connect(engine_->indexModel(), &QHelpIndexModel::indexCreated, this, [this] {
        if (index_ != nullptr)
            index_->filterIndices(indexFilter_->text());
    });
    // The contents too: show the whole (small) tree and mark the page being read.
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, this, [this] {
        if (contents_ != nullptr)
            contents_->expandAll();
        // Pages shown before the tree existed found no entry to mark; this marks the current one
        // now.
        PageChanged(browser_->source());
    });
    return true;
}

bool HelpWindow::CollectionOpen() const
{
    return engine_ != nullptr;
}

QString HelpWindow::CollectionFile() const
{
    return collectionFile_;
}

void HelpWindow::CloseCollection()
{
    // The browser stops reading from the engine before it is deleted.
    browser_->SetHelpEngine(nullptr);
    // The contents and index views show the engine's models: they go before the engine.
    delete contents_;
    delete index_;
    delete engine_;
    engine_ = nullptr;
    collectionFile_.clear();
}

QUrl HelpWindow::TopicForContext(std::int32_t context) const
{
    if (engine_ == nullptr)
        return {};
    // The context number is looked up as its decimal text (10 as "10"); of several pages the first
    // is taken.
    const QList<QHelpLink> links = engine_->documentsForIdentifier(QString::number(context));
    return links.isEmpty() ? QUrl() : links.constFirst().url;
}

QUrl HelpWindow::DefaultTopic() const
{
    if (engine_ == nullptr)
        return {};
    const QStringList namespaces = engine_->registeredDocumentations();
    if (namespaces.isEmpty())
        return {};
    // Among the HTML files of the first registered documentation, a page ending in /index.html is
    // preferred, else the first listed; an empty collection gives an empty URL.
    const QList<QUrl> pages = engine_->files(namespaces.constFirst(), QString(),
                                             QStringLiteral("html"));
    for (const QUrl &page : pages) {
        if (page.path().endsWith(QLatin1String("/index.html")))
            return page;
    }
    return pages.isEmpty() ? QUrl() : pages.constFirst();
}

void HelpWindow::ShowContext(std::int32_t context)
{
    if (engine_ == nullptr)
        return; // the page view already says why there is no help
    const QUrl topic = TopicForContext(context);
    if (topic.isEmpty()) {
        ShowProblem(tr("No help topic has the context number %1.").arg(context),
                    tr("Use the contents or the index to find the topic you want."));
        return;
    }
    ShowPage(topic);
}

void HelpWindow::ShowIndex(const QString &keyword)
{
    // A window opened at the index alone would show an empty page beside it.
    if (engine_ != nullptr && browser_->source().isEmpty())
        ShowDefaultTopic();
    tabs_->setCurrentWidget(indexPage_);
    // Setting the same text again signals no change, so the filter is applied directly.
    if (indexFilter_->text() == keyword && index_ != nullptr)
        index_->filterIndices(keyword);
    indexFilter_->setText(keyword);
    // Focus on the filter lets the user type a keyword straight away.
    indexFilter_->setFocus();
}

void HelpWindow::ShowDefaultTopic()
{
    if (engine_ != nullptr)
        ShowPage(DefaultTopic());
}

QUrl HelpWindow::CurrentUrl() const
{
    return browser_->source();
}

QString HelpWindow::CurrentTitle() const
{
    return browser_->documentTitle();
}

QString HelpWindow::PageText() const
{
    return browser_->toPlainText();
}

bool HelpWindow::IndexShown() const
{
    return tabs_->currentWidget() == indexPage_;
}

QString HelpWindow::CurrentIndexEntry() const
{
    if (index_ == nullptr || !index_->currentIndex().isValid())
        return {};
    return index_->currentIndex().data(Qt::DisplayRole).toString();
}

void HelpWindow::ShowProblem(const QString &heading, const QString &explanation)
{
    // The heading is escaped but the explanation goes in as HTML, so callers escape any outside
    // text in it.
    browser_->setHtml(QStringLiteral("<html><head><title>%1</title></head><body>"
                                     "<h2>%1</h2><p>%2</p></body></html>")
                          .arg(heading.toHtmlEscaped(), explanation));
    // An empty page updates the title from the problem heading and leaves the contents mark alone.
    PageChanged(QUrl());
}

void HelpWindow::ShowPage(const QUrl &url)
{
    // An empty topic leaves the page being read on screen.
    if (url.isEmpty())
        return;
    browser_->setSource(url);
}

void HelpWindow::PageChanged(const QUrl &page)
{
    const QString title = browser_->documentTitle();
    // The window title becomes "QORN Digitizer Help - " and the page's title, or the plain title
    // for a page without one.
    setWindowTitle(title.isEmpty() ? QString::fromLatin1(WindowTitle)
                                   : QString::fromLatin1(WindowTitle) + QStringLiteral(" - ")
                                         + title);
    if (contents_ == nullptr || page.isEmpty())
        return;
    // The entry the user clicked stays marked, even where another names the same page.
    const QHelpContentItem *marked = engine_->contentModel()->contentItemAt(contents_->currentIndex());
    if (marked != nullptr && marked->url() == page)
        return;
    // A page not in the contents leaves the current mark unchanged.
    const QModelIndex entry = contents_->indexOf(page);
    if (entry.isValid())
        contents_->setCurrentIndex(entry);
}

HelpWindowBackend::HelpWindowBackend(QString programFolder)
    : programFolder_(std::move(programFolder))
{
}

HelpWindowBackend::~HelpWindowBackend() = default;

QString HelpWindowBackend::ResolveHelpFile(const char *file) const
{
    // No name gives an empty path, which OpenCollection turns into its not-found page.
    if (file == nullptr || *file == '\0')
        return {};
    const QString name = QString::fromLocal8Bit(file);
    // An absolute name is used as given, whether or not the file is there.
    if (QFileInfo(name).isAbsolute())
        return name;
    const QDir program(programFolder_.isEmpty() ? QCoreApplication::applicationDirPath()
                                                : programFolder_);
    // The installed place is tried first: an installed program never finds a stray copy left
    // in its bin folder, and the relative path keeps an unpacked installation working anywhere.
    const QString installed = QDir::cleanPath(
        program.filePath(QStringLiteral(QORN_INSTALLED_HELP_FOLDER "/") + name));
    if (QFileInfo(installed).isFile())
        return installed;
    const QString besideProgram = QDir::cleanPath(program.filePath(name));
    if (QFileInfo(besideProgram).isFile())
        return besideProgram;
    // Found in neither place: the installed path is returned so the not-found page names where the
    // file belongs.
    return installed;
}

HelpWindow *HelpWindowBackend::Window() const
{
    return window_.get();
}

void *HelpWindowBackend::HtmlHelp(void * /*owner*/, const char *file, std::uint32_t command,
                                  std::intptr_t data)
{
    // Closing never creates a window; with none open it does nothing.
    if (command == HH_CLOSE_ALL) {
        if (window_ != nullptr)
            window_->close();
        return nullptr;
    }
    if (command != HH_HELP_CONTEXT && command != HH_DISPLAY_INDEX && command != HH_DISPLAY_TOPIC)
        return nullptr; // the bridge asks for nothing else

    // The window is made on the first request and kept for later ones.
    if (window_ == nullptr)
        window_ = std::make_unique<HelpWindow>();
    // Reopening costs nothing when the resolved file is the collection already open.
    const bool opened = window_->OpenCollection(ResolveHelpFile(file));
    if (opened) {
        switch (command) {
        case HH_HELP_CONTEXT:
            window_->ShowContext(static_cast<std::int32_t>(data));
            break;
        case HH_DISPLAY_INDEX: {
            // For this command the data carries the address of a keyword string; null gives an
            // empty filter and the whole index.
            const char *keyword = reinterpret_cast<const char *>(data);
            window_->ShowIndex(keyword != nullptr ? QString::fromLocal8Bit(keyword) : QString());
            break;
        }
        default:
            window_->ShowDefaultTopic();
            break;
        }
    }
    // Shown even when the collection failed to open, so its problem page explains why.
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_.get();
}
