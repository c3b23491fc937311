// The help bridge: every WinHelp request becomes the HTML help call of the bridge's table, and
// Help > Help's request for context 10 travels from the application's help object to HtmlHelpA.

#include "help/ApplicationHelp.h"
#include "help/HtmlHelp.h"
#include "help/UseHTMLHelp.h"

#include <QtTest>

#include <optional>
#include <string>
#include <vector>

namespace {

// One recorded HtmlHelpA call. Owner and Data are kept as passed, while the file name and keyword
// are copied into strings.
struct HtmlHelpCall {
    void *Owner = nullptr;
    std::optional<std::string> File; // nullopt: called without a file
    std::uint32_t Command = 0;
    std::intptr_t Data = 0;
    std::optional<std::string> Keyword; // the text Data pointed to, for HH_DISPLAY_INDEX
};

// Stands in for the help window and remembers every call, copying what the pointers show at
// the moment of the call.
class RecordingBackend : public HtmlHelpBackend {
public:
    std::vector<HtmlHelpCall> Calls;

    void *HtmlHelp(void *owner, const char *file, std::uint32_t command,
                   std::intptr_t data) override
    {
        // File stays nullopt for a null file pointer, which is how the table rows tell a call
        // without a file from one with a name.
        HtmlHelpCall call{owner, std::nullopt, command, data, std::nullopt};
        if (file != nullptr)
            call.File = std::string(file);
        // Data is read as a C string only for HH_DISPLAY_INDEX with nonzero data. For every other
        // command it is kept as a plain number.
        if (command == HH_DISPLAY_INDEX && data != 0)
            call.Keyword = std::string(reinterpret_cast<const char *>(data));
        Calls.push_back(call);
        // Returns the recorder itself as a non-null result, which
        // htmlHelpWithoutBackendDoesNothing compares against.
        return this;
    }
};

} // namespace

class TestUseHtmlHelp : public QObject {
    Q_OBJECT

private:
    RecordingBackend recorder_;

private slots:
    void init()
    {
        // Cleared before every test function and every data row, so size checks count only that
        // test's calls.
        recorder_.Calls.clear();
        RegisterHtmlHelpBackend(&recorder_);
        // The recorder does not resolve the name, so this exact string is what every recorded File
        // must equal.
        Application().HelpFile = "Digitize.qhc";
        InstallHtmlHelpBridge();
    }

    void cleanup()
    {
        RemoveHtmlHelpBridge();
        RegisterHtmlHelpBackend(nullptr);
    }

    void bridgeFollowsTheCommandTable_data()
    {
        QTest::addColumn<quint16>("command");
        QTest::addColumn<qint32>("data");
        QTest::addColumn<quint32>("htmlCommand");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<qint64>("htmlData");

        // A HELP_CONTEXT number passes through unchanged across the 32-bit range. For example, 0,
        // -7 and 2147483647 arrive as the same HTML help data.
        QTest::newRow("HELP_CONTEXT 10") << quint16(0x0001) << qint32(10) << quint32(0x000F) << true << qint64(10);
        QTest::newRow("HELP_CONTEXT 0") << quint16(0x0001) << qint32(0) << quint32(0x000F) << true << qint64(0);
        QTest::newRow("HELP_CONTEXT negative") << quint16(0x0001) << qint32(-7) << quint32(0x000F) << true << qint64(-7);
        QTest::newRow("HELP_CONTEXT largest") << quint16(0x0001) << qint32(2147483647) << quint32(0x000F) << true << qint64(2147483647);
        // Popup requests become ordinary context requests.
        QTest::newRow("HELP_CONTEXTPOPUP shown as a context") << quint16(0x0008) << qint32(42) << quint32(0x000F) << true << qint64(42);
        // HELP_QUIT drops both the file and the data: the 99 passed in arrives as 0.
        QTest::newRow("HELP_QUIT closes all, no file, data 0") << quint16(0x0002) << qint32(99) << quint32(0x0012) << false << qint64(0);
        // Commands outside the table fall to HTML help command 0 with the file and data 0. This
        // includes 0xFFFF with the most negative data.
        QTest::newRow("HELP_INDEX (3) opens the default topic") << quint16(0x0003) << qint32(55) << quint32(0x0000) << true << qint64(0);
        QTest::newRow("command 0") << quint16(0x0000) << qint32(10) << quint32(0x0000) << true << qint64(0);
        QTest::newRow("HELP_HELPONHELP (4)") << quint16(0x0004) << qint32(1) << quint32(0x0000) << true << qint64(0);
        QTest::newRow("HELP_CONTEXTMENU (10)") << quint16(0x000A) << qint32(10) << quint32(0x0000) << true << qint64(0);
        QTest::newRow("HELP_FINDER (11)") << quint16(0x000B) << qint32(-1) << quint32(0x0000) << true << qint64(0);
        QTest::newRow("HELP_COMMAND (0x102)") << quint16(0x0102) << qint32(12345) << quint32(0x0000) << true << qint64(0);
        QTest::newRow("HELP_PARTIALKEY (0x105)") << quint16(0x0105) << qint32(1) << quint32(0x0000) << true << qint64(0);
        QTest::newRow("HELP_MULTIKEY (0x201)") << quint16(0x0201) << qint32(1) << quint32(0x0000) << true << qint64(0);
        QTest::newRow("command 0xFFFF") << quint16(0xFFFF) << qint32(-2147483647 - 1) << quint32(0x0000) << true << qint64(0);
    }

    void bridgeFollowsTheCommandTable()
    {
        QFETCH(quint16, command);
        QFETCH(qint32, data);
        QFETCH(quint32, htmlCommand);
        QFETCH(bool, withFile);
        QFETCH(qint64, htmlData);

        // The bridge is called directly here, not through the application's hook.
        TUseHTMLHelp bridge;
        bool callHelp = true;
        // The bridge returns handled and clears callHelp, so the application looks for no other
        // engine.
        QVERIFY(bridge.HtmlHelpBridge(command, data, callHelp));
        QVERIFY(!callHelp);

        QCOMPARE(recorder_.Calls.size(), std::size_t(1));
        const HtmlHelpCall &call = recorder_.Calls.front();
        QCOMPARE(call.Owner, nullptr);
        QCOMPARE(call.Command, htmlCommand);
        QCOMPARE(call.File.has_value(), withFile);
        if (withFile)
            QCOMPARE(*call.File, std::string("Digitize.qhc"));
        QCOMPARE(qint64(call.Data), htmlData);
    }

    // HELP_KEY's Data is the application's handle of a keyword; HTML help gets its address.
    void keywordRequestsOpenTheIndex_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("message") << QStringLiteral("Not calibrated");
        QTest::newRow("setting") << QStringLiteral("DigPenSize");
        QTest::newRow("file name with dollars") << QStringLiteral("digtemp.$$$");
        QTest::newRow("empty keyword") << QString();
    }

    void keywordRequestsOpenTheIndex()
    {
        QFETCH(QString, keyword);
        const std::string text = keyword.toStdString();

        // The recorder copies the text at the passed address during the call, so the comparison
        // sees what HTML help received, not the handle.
        QVERIFY(Application().HelpKeyword(text));

        QCOMPARE(recorder_.Calls.size(), std::size_t(1));
        const HtmlHelpCall &call = recorder_.Calls.front();
        QCOMPARE(call.Owner, nullptr);
        QCOMPARE(call.Command, HH_DISPLAY_INDEX);
        QCOMPARE(call.File, std::optional<std::string>("Digitize.qhc"));
        QCOMPARE(call.Keyword, std::optional<std::string>(text));
    }

    void unknownKeywordHandleOpensTheWholeIndex_data()
    {
        QTest::addColumn<qint32>("data");
        // No handle, a handle never issued and a negative one all take the same fallback.
        QTest::newRow("no keyword") << qint32(0);
        QTest::newRow("never given") << qint32(1000000);
        QTest::newRow("negative") << qint32(-3);
    }

    void unknownKeywordHandleOpensTheWholeIndex()
    {
        QFETCH(qint32, data);
        TUseHTMLHelp bridge;
        bool callHelp = true;
        QVERIFY(bridge.HtmlHelpBridge(HELP_KEY, data, callHelp));
        QVERIFY(!callHelp);
        QCOMPARE(recorder_.Calls.size(), std::size_t(1));
        QCOMPARE(recorder_.Calls.front().Command, HH_DISPLAY_INDEX);
        // The keyword is an empty string, not nullopt, so the bridge passes a pointer to empty
        // text rather than data 0.
        QCOMPARE(recorder_.Calls.front().Keyword, std::optional<std::string>(""));
    }

    void keywordHandlesAreStable()
    {
        ApplicationHelp &application = Application();
        // Handles are nonzero and differ by text. Asking for the same text again gives the same
        // handle, and 0 maps back to no text.
        const std::int32_t first = application.KeywordData("Undo");
        const std::int32_t second = application.KeywordData("Save As");
        QVERIFY(first != 0);
        QVERIFY(second != 0);
        QVERIFY(first != second);
        QCOMPARE(application.KeywordData("Undo"), first);
        QCOMPARE(*application.KeywordFor(first), std::string("Undo"));
        QCOMPARE(*application.KeywordFor(second), std::string("Save As"));
        QCOMPARE(application.KeywordFor(0), nullptr);
    }

    // Help > Help: the application asks for context 10 and the hook hands it to HTML help.
    void helpCommandReachesHtmlHelpAtContextTen()
    {
        // MainHelpContext must equal the 10 that the HH_HELP_CONTEXT call is expected to carry.
        QVERIFY(Application().HelpContext(MainHelpContext));

        QCOMPARE(recorder_.Calls.size(), std::size_t(1));
        const HtmlHelpCall &call = recorder_.Calls.front();
        QCOMPARE(call.Owner, nullptr);
        QCOMPARE(call.File, std::optional<std::string>("Digitize.qhc"));
        QCOMPARE(call.Command, HH_HELP_CONTEXT);
        QCOMPARE(call.Data, std::intptr_t(10));
    }

    void bridgeReadsTheHelpFileAtEveryRequest()
    {
        // The file is read at each request, not captured when the bridge is installed. Changing it
        // between calls therefore changes the file that HtmlHelpA receives.
        Application().HelpFile = "/opt/other/Other.qhc";
        QVERIFY(Application().HelpContext(20));
        Application().HelpFile = "Digitize.qhc";
        // 0x0003 (HELP_INDEX) still carries the file, as the command table requires.
        QVERIFY(Application().HelpCommand(0x0003, 0));

        QCOMPARE(recorder_.Calls.size(), std::size_t(2));
        QCOMPARE(recorder_.Calls[0].File, std::optional<std::string>("/opt/other/Other.qhc"));
        QCOMPARE(recorder_.Calls[1].File, std::optional<std::string>("Digitize.qhc"));
    }

    // Once removed, nothing reaches the bridge: not even the quit request of shutting down.
    void removedBridgeHearsNothing_data()
    {
        QTest::addColumn<quint16>("command");
        QTest::addColumn<qint32>("data");
        QTest::newRow("HELP_CONTEXT") << quint16(HELP_CONTEXT) << qint32(10);
        QTest::newRow("HELP_QUIT") << quint16(HELP_QUIT) << qint32(0);
        QTest::newRow("HELP_KEY") << quint16(HELP_KEY) << qint32(1);
    }

    void removedBridgeHearsNothing()
    {
        QFETCH(quint16, command);
        QFETCH(qint32, data);
        RemoveHtmlHelpBridge();
        // Removal empties the application's OnHelp, and with no hook HelpCommand reports the
        // request as not handled.
        QVERIFY(!Application().OnHelp);
        QVERIFY(!Application().HelpCommand(command, data));
        QVERIFY(recorder_.Calls.empty());
    }

    void reinstalledBridgeWorksAgain()
    {
        RemoveHtmlHelpBridge();
        // After a remove and a reinstall, exactly one recorded call shows the hook is working and
        // installed only once.
        InstallHtmlHelpBridge();
        QVERIFY(Application().HelpContext(10));
        QCOMPARE(recorder_.Calls.size(), std::size_t(1));
    }

    // The application hands a request on to an engine of its own only when the hook leaves
    // CallHelp set; there is none, so such a request is not handled.
    void applicationResultFollowsTheHook_data()
    {
        QTest::addColumn<bool>("hookResult");
        QTest::addColumn<bool>("hookLeavesCallHelp");
        QTest::addColumn<bool>("handled");
        QTest::newRow("handled, no engine wanted") << true << false << true;
        QTest::newRow("refused, no engine wanted") << false << false << false;
        QTest::newRow("handled, engine wanted") << true << true << false;
        QTest::newRow("refused, engine wanted") << false << true << false;
    }

    void applicationResultFollowsTheHook()
    {
        QFETCH(bool, hookResult);
        QFETCH(bool, hookLeavesCallHelp);
        QFETCH(bool, handled);

        std::vector<std::pair<std::uint16_t, std::int32_t>> requests;
        bool callHelpOnEntry = false;
        // Replaces the bridge's hook for this test; cleanup's RemoveHtmlHelpBridge empties OnHelp
        // afterwards.
        Application().OnHelp = [&](std::uint16_t command, std::int32_t data, bool &callHelp) {
            requests.emplace_back(command, data);
            callHelpOnEntry = callHelp;
            callHelp = hookLeavesCallHelp;
            return hookResult;
        };

        // Handled only when the hook returns true and clears callHelp. A hook that leaves callHelp
        // set asks for an engine the application lacks, so the result is false even when the hook
        // succeeded.
        QCOMPARE(Application().HelpContext(33), handled);
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests.front().first, HELP_CONTEXT);
        QCOMPARE(requests.front().second, std::int32_t(33));
        // The application sets callHelp to true before calling the hook.
        QVERIFY(callHelpOnEntry);
    }

    void htmlHelpWithoutBackendDoesNothing()
    {
        RegisterHtmlHelpBackend(nullptr);
        // With no backend registered, HtmlHelpA returns null. After re-registering, the same call
        // returns the recorder's result.
        QCOMPARE(HtmlHelpA(nullptr, "Digitize.qhc", HH_HELP_CONTEXT, 10), nullptr);
        RegisterHtmlHelpBackend(&recorder_);
        QCOMPARE(HtmlHelpA(nullptr, "Digitize.qhc", HH_HELP_CONTEXT, 10),
                 static_cast<void *>(&recorder_));
        // Only the second call was recorded, so the call made with no backend never reached the
        // recorder.
        QCOMPARE(recorder_.Calls.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestUseHtmlHelp)
#include "tst_usehtmlhelp.moc"
