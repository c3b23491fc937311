// The help window behind HtmlHelpA, on the guide compiled into the build folder: context
// numbers open their topics (10 the guide's main page), the index opens at a keyword, close-all
// closes the window, and a collection that cannot be opened is explained, not fatal.

#include "help/ApplicationHelp.h"
#include "help/HelpWindow.h"
#include "help/HtmlHelp.h"
#include "help/UseHTMLHelp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngineCore>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>

namespace {

// Both folders come from macros fixed at compile time. Every test reads the compiled guide
// (Digitize.qhc with its Digitize.qch) from BuildDir and the help project from HelpSourceDir.
const QString BuildDir = QStringLiteral(QORN_BUILD_DIR);
const QString HelpSourceDir = QStringLiteral(QORN_HELP_SOURCE_DIR);

// Context number -> page, as the help project declares them.
std::map<int, QString> DeclaredContexts()
{
    // A missing or unreadable project yields an empty map. The data-driven context test then has
    // no rows, and everyPageHasItsOwnContext fails on its MainHelpContext count.
    std::map<int, QString> contexts;
    QFile project(HelpSourceDir + QStringLiteral("/Digitize.qhp"));
    if (!project.open(QIODevice::ReadOnly))
        return contexts;
    QXmlStreamReader xml(&project);
    // readNextStartElement walks every start element in document order, children included. Only
    // keyword elements that carry an id count as contexts, so keywords that only feed the index
    // are skipped.
    while (!xml.atEnd()) {
        if (xml.readNextStartElement() && xml.name() == QLatin1String("keyword")
            && xml.attributes().hasAttribute(QLatin1String("id"))) {
            // The id goes through toInt, so a non-numeric id lands on 0. A repeated id overwrites
            // the earlier entry, leaving the last ref declared for that number.
            contexts[xml.attributes().value(QLatin1String("id")).toInt()] =
                xml.attributes().value(QLatin1String("ref")).toString();
        }
    }
    return contexts;
}

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so every test function and every data row starts
    // with a fresh backend and no window; Window() is null until a request opens one.
    std::unique_ptr<HelpWindowBackend> backend_;

    // Dereferences backend_, so it is usable only between init and cleanup.
    HelpWindow *Window() const { return backend_->Window(); }

    // A help window opened directly on the built collection.
    static void OpenBuilt(HelpWindow &window)
    {
        // Opens the collection by its absolute build path, bypassing the bridge and the backend's
        // file resolution.
        QVERIFY(window.OpenCollection(BuildDir + QStringLiteral("/Digitize.qhc")));
    }

private slots:
    void initTestCase()
    {
        // Runs once before any test, so a build that did not place the collection and its
        // compressed guide fails the whole run up front.
        QVERIFY2(QFileInfo::exists(BuildDir + QStringLiteral("/Digitize.qhc")),
                 "the build puts the help collection beside the program");
        QVERIFY(QFileInfo::exists(BuildDir + QStringLiteral("/Digitize.qch")));
    }

    void init()
    {
        // HelpFile is only a bare name. The backend, given BuildDir as the program's folder, finds
        // Digitize.qhc beside it, which the CollectionFile comparison in
        // helpCommandOpensTheGuidesMainPage confirms.
        backend_ = std::make_unique<HelpWindowBackend>(BuildDir);
        RegisterHtmlHelpBackend(backend_.get());
        Application().HelpFile = "Digitize.qhc";
        InstallHtmlHelpBridge();
    }

    void cleanup()
    {
        // Teardown mirrors init in reverse: the hook comes off the application first, and the
        // backend is unregistered before it is destroyed.
        RemoveHtmlHelpBridge();
        RegisterHtmlHelpBackend(nullptr);
        backend_.reset();
    }

    void helpCommandOpensTheGuidesMainPage()
    {
        // MainHelpContext is the number under which the project declares index.html, as
        // everyPageHasItsOwnContext checks. This first request creates the window and shows it.
        QVERIFY(Application().HelpContext(MainHelpContext));

        QVERIFY(Window() != nullptr);
        QVERIFY(Window()->isVisible());
        QVERIFY(Window()->CollectionOpen());
        QCOMPARE(Window()->CollectionFile(), BuildDir + QStringLiteral("/Digitize.qhc"));
        // Pages are served out of the collection through qthelp URLs, not read as files from disk.
        QCOMPARE(Window()->CurrentUrl().scheme(), QStringLiteral("qthelp"));
        QCOMPARE(Window()->CurrentUrl().fileName(), QStringLiteral("index.html"));
        QCOMPARE(Window()->CurrentTitle(), QStringLiteral("QORN Digitizer User Guide"));
        QVERIFY(Window()->windowTitle().contains(QStringLiteral("QORN Digitizer User Guide")));
        // Matched on a word stem so that calibrate, calibrating or calibration all satisfy it.
        QVERIFY(Window()->PageText().contains(QStringLiteral("calibrat")));
    }

    void everyDeclaredContextOpensItsTopic_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("page");
        // One row per declared context, named by its number. If the project cannot be read, no
        // rows are produced.
        for (const auto &[context, page] : DeclaredContexts())
            QTest::newRow(qPrintable(QString::number(context))) << context << page;
    }

    void everyDeclaredContextOpensItsTopic()
    {
        QFETCH(int, context);
        QFETCH(QString, page);
        // init runs again for each row, so each context opens in a freshly created window.
        QVERIFY(Application().HelpContext(context));
        // Only the file name is compared, so a ref in the project must be a bare file name with no
        // folder or anchor for its row to pass.
        QCOMPARE(Window()->CurrentUrl().fileName(), page);
        QVERIFY(!Window()->CurrentTitle().isEmpty());
    }

    // Each page of the guide can be opened by a context number, and no two topics share one.
    void everyPageHasItsOwnContext()
    {
        // A standalone window, independent of the backend, used here only to learn the
        // collection's path.
        HelpWindow window;
        OpenBuilt(window);
        const std::map<int, QString> contexts = DeclaredContexts();
        QVERIFY(contexts.count(MainHelpContext) == 1);
        QCOMPARE(contexts.at(MainHelpContext), QStringLiteral("index.html"));

        QSet<QString> pagesWithContext;
        // Map keys are already unique, so this loop checks the other direction: a page declared
        // under two numbers fails, with that page named as the message.
        for (const auto &[context, page] : contexts) {
            QVERIFY2(!pagesWithContext.contains(page), qPrintable(page));
            pagesWithContext.insert(page);
        }
        QHelpEngineCore engine(window.CollectionFile());
        // Read-only, so inspecting the built collection does not write to it.
        engine.setReadOnly(true);
        QVERIFY(engine.setupData());
        // Takes the namespace of the first registered documentation; value(0) yields an empty
        // string if none is registered. The html filter with no filter attributes lists every HTML
        // page.
        const QList<QUrl> pages = engine.files(engine.registeredDocumentations().value(0),
                                               QString(), QStringLiteral("html"));
        QVERIFY(!pages.isEmpty());
        // Every HTML page compiled into the guide must be among the declared pages, compared by
        // file name only.
        for (const QUrl &page : pages)
            QVERIFY2(pagesWithContext.contains(page.fileName()), qPrintable(page.toString()));
    }

    void unknownContextIsExplained()
    {
        // A number with no topic is still reported handled: the window stays open on the
        // collection, shows a text naming 9999, and sets no page URL.
        QVERIFY(Application().HelpContext(9999));
        QVERIFY(Window()->isVisible());
        QVERIFY(Window()->CollectionOpen());
        QVERIFY(Window()->PageText().contains(QStringLiteral("9999")));
        QVERIFY(Window()->CurrentUrl().isEmpty());
    }

    void otherRequestsOpenTheDefaultTopic_data()
    {
        QTest::addColumn<quint16>("command");
        // Raw WinHelp values. The bridge's table sends both to the HTML help default-topic
        // command, which ignores the data 40 passed below.
        QTest::newRow("HELP_INDEX") << quint16(0x0003);
        QTest::newRow("HELP_FINDER") << quint16(0x000B);
    }

    void otherRequestsOpenTheDefaultTopic()
    {
        QFETCH(quint16, command);
        // Starting on another page shows the command really navigates, rather than leaving the
        // main page in place.
        QVERIFY(Application().HelpContext(40)); // start somewhere else
        QVERIFY(Application().HelpCommand(command, 40));
        QCOMPARE(Window()->CurrentUrl().fileName(), QStringLiteral("index.html"));
    }

    void indexOpensAtTheKeyword_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("page");
        QTest::newRow("a message") << QStringLiteral("Not calibrated") << QStringLiteral("messages.html");
        QTest::newRow("the setting") << QStringLiteral("DigPenSize") << QStringLiteral("settings.html");
        QTest::newRow("a command") << QStringLiteral("Undo") << QStringLiteral("undo.html");
        QTest::newRow("the journal file") << QStringLiteral("digtemp.$$$") << QStringLiteral("journal.html");
    }

    void indexOpensAtTheKeyword()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, page);

        QVERIFY(Application().HelpKeyword(keyword.toStdString()));
        QVERIFY(Window()->isVisible());
        QVERIFY(Window()->IndexShown());
        // Found by object name, so the window must keep that name on its filter field.
        auto *filter = Window()->findChild<QLineEdit *>(QStringLiteral("IndexFilter"));
        QVERIFY(filter != nullptr);
        QCOMPARE(filter->text(), keyword);
        // The index is built in the background.
        QTRY_COMPARE(Window()->CurrentIndexEntry(), keyword);

        // Return in the filter opens the entry the index has selected, and the resulting page is
        // compared by file name.
        QTest::keyClick(filter, Qt::Key_Return);
        QCOMPARE(Window()->CurrentUrl().fileName(), page);
    }

    void closeAllClosesTheWindowWhichIsReused()
    {
        QVERIFY(Application().HelpContext(MainHelpContext));
        HelpWindow *first = Window();
        QVERIFY(first->isVisible());

        // HELP_QUIT only hides the window. The backend keeps the same object, so the next request
        // shows it again and navigates it to the page the test expects for context 30.
        QVERIFY(Application().HelpCommand(HELP_QUIT, 0));
        QVERIFY(!first->isVisible());

        QVERIFY(Application().HelpContext(30));
        QCOMPARE(Window(), first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->CurrentUrl().fileName(), QStringLiteral("calibrating.html"));
    }

    void closeAllWithoutWindowOpensNone()
    {
        // With no window yet, quitting must not create one just to close it.
        QVERIFY(Application().HelpCommand(HELP_QUIT, 0));
        QCOMPARE(Window(), nullptr);
    }

    void backForwardAndHome()
    {
        // Three requests build a history of index.html, calibrating.html and, for context 50,
        // saving.html, as the Forward step confirms.
        QVERIFY(Application().HelpContext(MainHelpContext));
        QVERIFY(Application().HelpContext(30));
        QVERIFY(Application().HelpContext(50));
        auto *back = Window()->findChild<QAction *>(QStringLiteral("BackAction"));
        auto *forward = Window()->findChild<QAction *>(QStringLiteral("ForwardAction"));
        auto *home = Window()->findChild<QAction *>(QStringLiteral("HomeAction"));
        QVERIFY(back && forward && home);

        // At the newest page Back is enabled and Forward is not. One Back enables Forward, which
        // returns to the page just left. Home goes to index.html regardless of history.
        QVERIFY(back->isEnabled());
        QVERIFY(!forward->isEnabled());
        back->trigger();
        QCOMPARE(Window()->CurrentUrl().fileName(), QStringLiteral("calibrating.html"));
        QVERIFY(forward->isEnabled());
        forward->trigger();
        QCOMPARE(Window()->CurrentUrl().fileName(), QStringLiteral("saving.html"));
        home->trigger();
        QCOMPARE(Window()->CurrentUrl().fileName(), QStringLiteral("index.html"));
    }

    // An installation keeps the guide in share/qorn-digitizer beside bin/, a build tree beside
    // the program; the folder below stands in for either.
    void helpFileIsFoundWhereItIsKept_data()
    {
        QTest::addColumn<QStringList>("present"); // files laid out under the folder
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected"); // under the folder, or absolute
        // Paths are relative to the temporary root. The backend gets root/bin as the program's
        // folder, so the installed location is ../share/qorn-digitizer seen from there.
        const QString installed = QStringLiteral("share/qorn-digitizer/Digitize.qhc");
        const QString beside = QStringLiteral("bin/Digitize.qhc");
        QTest::newRow("only beside the program") << QStringList{beside} << QStringLiteral("Digitize.qhc") << beside;
        QTest::newRow("only installed") << QStringList{installed} << QStringLiteral("Digitize.qhc") << installed;
        // When both copies exist, the installed one is chosen.
        QTest::newRow("both: installed wins") << QStringList{beside, installed} << QStringLiteral("Digitize.qhc") << installed;
        // When neither exists, the installed path is still returned, so a window can tell the user
        // where the guide belongs.
        QTest::newRow("neither: named where it belongs") << QStringList{} << QStringLiteral("Digitize.qhc") << installed;
        // Only the same file name counts: a Digitize.qch in the installed folder does not make
        // that folder win over a Digitize.qhc beside the program.
        QTest::newRow("only the other file installed") << QStringList{QStringLiteral("share/qorn-digitizer/Digitize.qch"), beside} << QStringLiteral("Digitize.qhc") << beside;
        // An absolute name comes back unchanged, even though no such file is created.
        QTest::newRow("absolute path") << QStringList{beside, installed} << QStringLiteral("/srv/help/Other.qhc") << QStringLiteral("/srv/help/Other.qhc");
        // A null name, passed below as nullptr, resolves to an empty result.
        QTest::newRow("no name") << QStringList{beside, installed} << QString() << QString();
    }

    void helpFileIsFoundWhereItIsKept()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // bin always exists because it is the folder handed to the backend. Each listed file is
        // created empty, which is enough for it to be found.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
        for (const QString &path : present) {
            QVERIFY(QDir(root.path()).mkpath(QFileInfo(path).path()));
            QFile made(root.filePath(path));
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        // Relative expectations are rebased on the temporary root; absolute ones and the empty one
        // stay as they are.
        if (!expected.isEmpty() && !QDir::isAbsolutePath(expected))
            expected = root.filePath(expected);

        const HelpWindowBackend backend(root.filePath(QStringLiteral("bin")));
        const QByteArray name = file.toLocal8Bit();
        // A null QString is passed as a null pointer rather than an empty C string, so the "no
        // name" row exercises the nullptr path.
        QCOMPARE(backend.ResolveHelpFile(file.isNull() ? nullptr : name.constData()), expected);
    }

    // Without a folder given, the running program's own folder is the one looked from.
    void helpFileIsLookedForFromTheRunningProgram()
    {
        const QString programDir = QCoreApplication::applicationDirPath();
        // With a guide beside the test program and none installed, the beside path would come
        // back. Ruling that out leaves the installed path as the only correct answer.
        QVERIFY2(!QFileInfo::exists(programDir + QStringLiteral("/Digitize.qhc")),
                 "the test program's folder holds no guide");
        // Default-constructed, so it takes its folder from the running application.
        const HelpWindowBackend running;
        // The expectation is normalised with cleanPath, so the backend must also return the path
        // with its .. segment folded away.
        QCOMPARE(running.ResolveHelpFile("Digitize.qhc"),
                 QDir::cleanPath(programDir + QStringLiteral("/../share/qorn-digitizer/Digitize.qhc")));
    }

    // What a user finds when the collection is missing or broken: a window that says so.
    void unusableCollectionIsExplained_data()
    {
        // setup picks the broken state: none writes nothing, garbage writes a text file under the
        // collection's name, and qhc only copies the real collection without its .qch guide.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("no collection") << QStringLiteral("none") << QStringLiteral("was not found");
        QTest::newRow("not a collection") << QStringLiteral("garbage") << QStringLiteral("could not be read");
        QTest::newRow("collection without its guide") << QStringLiteral("qhc only") << QStringLiteral("could not be read");
    }

    void unusableCollectionIsExplained()
    {
        QFETCH(QString, setup);
        QFETCH(QString, explanation);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("Digitize.qhc"));
        if (setup == QLatin1String("garbage")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("this is not a help collection\n");
        } else if (setup == QLatin1String("qhc only")) {
            QVERIFY(QFile::copy(BuildDir + QStringLiteral("/Digitize.qhc"), target));
        }

        // With no guide anywhere, the window names the place an installation keeps it.
        const QString named = setup == QLatin1String("none")
            ? QDir::cleanPath(folder.path() + QStringLiteral("/../share/qorn-digitizer/Digitize.qhc"))
            : target;

        // Registered in place of backend_, so the hook installed by init now forwards requests to
        // this backend with its temporary folder.
        HelpWindowBackend elsewhere(folder.path());
        RegisterHtmlHelpBackend(&elsewhere);
        // Still reported handled: the window opens and explains the problem instead of failing the
        // request.
        QVERIFY(Application().HelpContext(MainHelpContext));
        HelpWindow *window = elsewhere.Window();
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QVERIFY(!window->CollectionOpen());
        // The page text doubles as the failure message, so a mismatch shows what the window
        // actually said.
        QVERIFY2(window->PageText().contains(explanation), qPrintable(window->PageText()));
        QVERIFY(window->PageText().contains(named));

        // Later requests try again and keep explaining.
        QVERIFY(Application().HelpKeyword("Undo"));
        QVERIFY(!window->CollectionOpen());
        QVERIFY(window->PageText().contains(named));
        // backend_ is put back before elsewhere goes out of scope, so cleanup unregisters the
        // right backend and no destroyed one stays registered.
        RegisterHtmlHelpBackend(backend_.get());
    }

    // One click on a contents entry opens its page and leaves that entry marked; the history
    // grows by one page per click.
    void contentsOpenOnASingleClick()
    {
        QVERIFY(Application().HelpContext(MainHelpContext));
        // Looked up by object name, like BackAction and IndexFilter, so the window must keep these
        // names.
        auto *contents = Window()->findChild<QHelpContentWidget *>(QStringLiteral("HelpContents"));
        QVERIFY(contents != nullptr);
        auto *model = qobject_cast<QHelpContentModel *>(contents->model());
        QVERIFY(model != nullptr);
        // The contents are built in the background.
        QTRY_VERIFY(model->rowCount() > 0 && model->rowCount(model->index(0, 0)) > 0);

        // Resolving against the current URL builds the full qthelp URL of a page in the same
        // guide, which indexOf maps to that page's model index.
        const auto entryOf = [&](const QString &page) {
            return contents->indexOf(QUrl(Window()->CurrentUrl().resolved(QUrl(page))));
        };
        for (const QString &page : {QStringLiteral("undo.html"), QStringLiteral("saving.html")}) {
            const QModelIndex entry = entryOf(page);
            QVERIFY2(entry.isValid(), qPrintable(page));
            // Scrolling first puts the entry's visualRect inside the viewport, so the click lands
            // on it.
            contents->scrollTo(entry);
            QTest::mouseClick(contents->viewport(), Qt::LeftButton, {},
                              contents->visualRect(entry).center());
            QCOMPARE(Window()->CurrentUrl().fileName(), page);
            // The click must both open the page and make its entry current and selected.
            QCOMPARE(contents->currentIndex(), entry);
            QVERIFY(contents->selectionModel()->isSelected(entry));
        }
        auto *back = Window()->findChild<QAction *>(QStringLiteral("BackAction"));
        // Moving through the history marks the entry of the page shown, not of the one left.
        back->trigger();
        QCOMPARE(Window()->CurrentUrl().fileName(), QStringLiteral("undo.html"));
        QCOMPARE(contents->currentIndex(), entryOf(QStringLiteral("undo.html")));
        // Two steps back lead from saving.html to undo.html and then to index.html, confirming one
        // history entry per click.
        back->trigger();
        QCOMPARE(Window()->CurrentUrl().fileName(), QStringLiteral("index.html"));
        QCOMPARE(contents->currentIndex(), entryOf(QStringLiteral("index.html")));
    }

    // Every link of every page leads to a page of the guide, and to an anchor that exists there.
    void linksStayInsideTheGuide()
    {
        HelpWindow window;
        OpenBuilt(window);
        QHelpEngineCore engine(window.CollectionFile());
        engine.setReadOnly(true);
        QVERIFY(engine.setupData());
        const QList<QUrl> pages = engine.files(engine.registeredDocumentations().value(0),
                                               QString(), QStringLiteral("html"));
        // Captures only double-quoted href values, so single-quoted or unquoted links are not
        // examined.
        const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
        int links = 0;
        for (const QUrl &page : pages) {
            const QString html = QString::fromUtf8(engine.fileData(page));
            QVERIFY2(!html.isEmpty(), qPrintable(page.toString()));
            for (auto match = href.globalMatch(html); match.hasNext();) {
                // Resolving against the page turns relative links into qthelp URLs. An absolute
                // link with any other scheme, such as http or mailto, fails the next check.
                const QUrl target = page.resolved(QUrl(match.next().captured(1)));
                const QString where = page.fileName() + QStringLiteral(" -> ") + target.toString();
                QVERIFY2(target.scheme() == QLatin1String("qthelp"), qPrintable(where));
                // The fragment is dropped to fetch the target file itself. The anchor is then
                // sought as a name="..." attribute, so an anchor given only as an id would not
                // satisfy it.
                QUrl file = target;
                file.setFragment(QString());
                const QString content = QString::fromUtf8(engine.fileData(file));
                QVERIFY2(!content.isEmpty(), qPrintable(where));
                if (target.hasFragment()) {
                    QVERIFY2(content.contains(QStringLiteral("name=\"%1\"").arg(target.fragment())),
                             qPrintable(where));
                }
                ++links;
            }
        }
        // Keeps the test from passing when no page or no link was found at all.
        QVERIFY(links > 0);
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
