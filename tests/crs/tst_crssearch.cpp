// Finding coordinate systems in PROJ's database by code and by name, what a definition of the
// user's own names, and the recent systems kept in the settings file.

#include "crs/CoordinateSystem.h"
#include "crs/CrsSearch.h"
#include "crs/RecentCoordinateSystems.h"
#include "errors/Errors.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <proj.h>

#include <set>
#include <stdexcept>

#include "support/TestPrinters.h"

// This lets CrsKindWanted be a data column read back by QFETCH.
Q_DECLARE_METATYPE(CrsKindWanted)

namespace {

// Definitions are kept in result order, so QStringList comparisons check order and print readable
// lists on failure.
QStringList Definitions(const std::vector<CrsEntry> &entries)
{
    QStringList definitions;
    for (const CrsEntry &entry : entries)
        definitions << QString::fromStdString(entry.Definition());
    return definitions;
}

QStringList AsList(const std::vector<std::string> &texts)
{
    QStringList list;
    for (const std::string &text : texts)
        list << QString::fromStdString(text);
    return list;
}

// What PROJ itself says of a code, so the deprecated cases rest on the database, not on us.
bool DeprecatedInProj(const char *definition)
{
    // A context of its own is made and destroyed on each call, so nothing is shared with the code
    // under test.
    PJ_CONTEXT *context = proj_context_create();
    PJ *object = proj_create(context, definition);
    // A code PROJ cannot read counts as not deprecated, so the check that uses it fails rather
    // than passing on nothing.
    const bool deprecated = object != nullptr && proj_is_deprecated(object) != 0;
    proj_destroy(object);
    proj_context_destroy(context);
    return deprecated;
}

// An unopenable file reads as empty, so a file that was never written compares equal to an empty
// array.
QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened and every byte was written.
bool Put(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// handEditedKeys writes this section in lower case and still expects it to be read under this
// name.
constexpr std::string_view Section = "Coordinate System";

} // namespace

// The name tests hand SearchCoordinateSystems limits of 10000 or 100000 so that no match is cut
// off.
class TestCrsSearch : public QObject {
    Q_OBJECT

private slots:
    void byCode_data()
    {
        QTest::addColumn<CrsKindWanted>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("name");
        const auto projected = CrsKindWanted::Projected;
        const auto geographic = CrsKindWanted::Geographic;
        QTest::newRow("bare number") << projected << "27700" << "EPSG:27700" << "OSGB36 / British National Grid";
        QTest::newRow("with authority") << projected << "EPSG:27700" << "EPSG:27700" << "OSGB36 / British National Grid";
        QTest::newRow("lower case, blank") << projected << "epsg 27700" << "EPSG:27700" << "OSGB36 / British National Grid";
        // Leading and trailing blanks, a doubled colon, lower case and a blank in place of the
        // colon all come to the same EPSG code.
        QTest::newRow("double colon, blanks around") << projected << "  EPSG::27700 " << "EPSG:27700"
                                                     << "OSGB36 / British National Grid";
        QTest::newRow("geographic") << geographic << "4326" << "EPSG:4326" << "WGS 84";
        QTest::newRow("ESRI's own") << projected << "esri:102003" << "ESRI:102003"
                                    << "USA_Contiguous_Albers_Equal_Area_Conic";
        // A bare number is also found among ESRI's codes when it is not an EPSG one.
        QTest::newRow("ESRI's own, bare") << projected << "102013" << "ESRI:102013"
                                          << "Europe_Albers_Equal_Area_Conic";
    }
    void byCode()
    {
        QFETCH(CrsKindWanted, kind);
        QFETCH(QString, query);
        QFETCH(QString, definition);
        QFETCH(QString, name);
        // This uses the default limit, and the code's own system must come first.
        const std::vector<CrsEntry> found = SearchCoordinateSystems(kind, query.toStdString());
        QVERIFY(!found.empty());
        QCOMPARE(QString::fromStdString(found.front().Definition()), definition);
        QCOMPARE(QString::fromStdString(found.front().Name), name);
        QCOMPARE(found.front().Geographic, kind == CrsKindWanted::Geographic);
        // Every entry found by code must carry a non-empty area of use.
        QVERIFY(!found.front().Area.empty());
        // The code names the very system the entry describes.
        const CoordinateSystem crs = CoordinateSystem::FromDefinition(found.front().Definition());
        // Reading the definition back must give the same name as the search entry.
        QCOMPARE(QString::fromStdString(crs.Name()), name);
    }

    void aCodeOnlyUnderItsAuthority()
    {
        // ESRI repeats EPSG:9709 under the same code: listed once, as EPSG's.
        QCOMPARE(Definitions(SearchCoordinateSystems(CrsKindWanted::Projected, "9709")),
                 QStringList{"EPSG:9709"});
        // An authority named is kept to.
        QCOMPARE(Definitions(SearchCoordinateSystems(CrsKindWanted::Projected, "ESRI:27700")), QStringList());
        // An authority named in the query restricts the search to that register: EPSG has no
        // 102003, so nothing is found.
        QCOMPARE(Definitions(SearchCoordinateSystems(CrsKindWanted::Projected, "EPSG:102003")), QStringList());
    }

    void byNameWords_data()
    {
        QTest::addColumn<CrsKindWanted>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // among the results, in this order
        const auto projected = CrsKindWanted::Projected;
        QTest::newRow("words apart") << projected << "british grid" << QStringList{"EPSG:27700"};
        QTest::newRow("any case") << projected << "BRITISH national GRID" << QStringList{"EPSG:27700"};
        QTest::newRow("underscores as blanks") << projected << "British_National_Grid" << QStringList{"EPSG:27700"};
        QTest::newRow("EPSG's before ESRI's") << projected << "utm 33n"
                                              << QStringList{"EPSG:23033", "EPSG:32633", "ESRI:102133"};
        QTest::newRow("a datum alone") << CrsKindWanted::Geographic << "ED50" << QStringList{"EPSG:4230"};
        QTest::newRow("ESRI's name words") << projected << "europe albers" << QStringList{"ESRI:102013"};
    }
    void byNameWords()
    {
        QFETCH(CrsKindWanted, kind);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // The limit is high enough that every match is returned, so the order and duplicate checks
        // see the whole list.
        const std::vector<CrsEntry> found = SearchCoordinateSystems(kind, query.toStdString(), 10000);
        const QStringList definitions = Definitions(found);
        // indexOf gives -1 for a missing code, so it fails at > last either way: expected {A, B}
        // with A at 3 and B at 7 passes (3 > -1, 7 > 3), and B missing gives -1 > 3, which fails.
        qsizetype last = -1;
        for (const QString &definition : expected) {
            const qsizetype at = definitions.indexOf(definition);
            QVERIFY2(at > last, qPrintable(definition + " missing or out of order"));
            last = at;
        }
        // The query is split the way the search is expected to read it, lower-cased with
        // underscores as blanks, and every result name must contain each word as a substring, e.g.
        // "wgs 84 / utm zone 33n" holds both "utm" and "33n".
        const QStringList words = query.toLower().replace('_', ' ').split(' ', Qt::SkipEmptyParts);
        bool esriSeen = false;
        for (const CrsEntry &entry : found) {
            const QString name = QString::fromStdString(entry.Name).toLower().replace('_', ' ');
            for (const QString &word : words)
                QVERIFY2(name.contains(word), qPrintable(name + " lacks " + word));
            QCOMPARE(entry.Geographic, kind == CrsKindWanted::Geographic);
            // Once an ESRI entry has been seen, every later one must also be ESRI's, so all EPSG
            // entries come first.
            esriSeen = esriSeen || entry.Authority == "ESRI";
            QVERIFY2(!esriSeen || entry.Authority == "ESRI", qPrintable("EPSG after ESRI: " + name));
        }
        // There are no duplicates when the list is as long as the set made from it.
        QCOMPARE(definitions.size(), qsizetype(std::set<QString>(definitions.begin(), definitions.end()).size()));
    }

    void kindsAreKeptApart_data()
    {
        QTest::addColumn<CrsKindWanted>("kind");
        QTest::addColumn<QString>("query");
        QTest::newRow("projected code, geographic wanted") << CrsKindWanted::Geographic << "27700";
        QTest::newRow("geographic code, projected wanted") << CrsKindWanted::Projected << "4326";
        QTest::newRow("projected name, geographic wanted") << CrsKindWanted::Geographic << "british national grid";
        // Geocentric and 3D geographic systems must not be offered when a geographic system is
        // wanted.
        QTest::newRow("geocentric code") << CrsKindWanted::Geographic << "4978";
        QTest::newRow("3D code") << CrsKindWanted::Geographic << "4979";
    }
    void kindsAreKeptApart()
    {
        QFETCH(CrsKindWanted, kind);
        QFETCH(QString, query);
        QCOMPARE(Definitions(SearchCoordinateSystems(kind, query.toStdString())), QStringList());
    }

    // Across each whole list, a sample read back through PROJ is of the kind wanted, and no
    // system is listed twice.
    void everyListedSystemIsOfItsKind_data()
    {
        QTest::addColumn<CrsKindWanted>("kind");
        QTest::newRow("geographic") << CrsKindWanted::Geographic;
        QTest::newRow("projected") << CrsKindWanted::Projected;
    }
    void everyListedSystemIsOfItsKind()
    {
        QFETCH(CrsKindWanted, kind);
        // An empty query with a limit this high lists the whole kind.
        const std::vector<CrsEntry> all = SearchCoordinateSystems(kind, "", 100000);
        // The lower bounds catch a search that returns almost nothing; a failure here also ends
        // the test before the sampling step below could be zero.
        QVERIFY(all.size() > (kind == CrsKindWanted::Geographic ? 400u : 4000u));
        const QStringList definitions = Definitions(all);
        QCOMPARE(definitions.size(), qsizetype(std::set<QString>(definitions.begin(), definitions.end()).size()));
        // The step is a 25th of the list: with 4001 entries it is 160, and i runs 0, 160, …, 4000,
        // which is 26 samples.
        for (std::size_t i = 0; i < all.size(); i += all.size() / 25) {
            const CoordinateSystem crs = CoordinateSystem::FromDefinition(all[i].Definition());
            // Each sampled system must be readable by CoordinateSystem, and its units must agree
            // with the kind asked for.
            QVERIFY2(!UnitsMismatch(crs, kind == CrsKindWanted::Geographic), all[i].Definition().c_str());
        }
    }

    void deprecatedSystemsAreNotListed_data()
    {
        QTest::addColumn<CrsKindWanted>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("projected") << CrsKindWanted::Projected << "EPSG:2037" << "NAD83(CSRS98) / UTM zone 19N";
        QTest::newRow("Web Mercator's old code") << CrsKindWanted::Projected << "EPSG:3785" << "Popular Visualisation";
        QTest::newRow("ESRI's") << CrsKindWanted::Projected << "ESRI:102100" << "WGS_1984_Web_Mercator_Auxiliary_Sphere";
        QTest::newRow("geographic") << CrsKindWanted::Geographic << "EPSG:4001" << "Airy 1830 ellipsoid";
    }
    void deprecatedSystemsAreNotListed()
    {
        QFETCH(CrsKindWanted, kind);
        QFETCH(QString, code);
        QFETCH(QString, name);
        // Deprecation is first confirmed in PROJ's database, so the absence checks below really
        // test that deprecated systems are left out.
        QVERIFY(DeprecatedInProj(code.toLatin1().constData()));
        QCOMPARE(Definitions(SearchCoordinateSystems(kind, code.toStdString())), QStringList());
        // A search by the old system's name must not list it either, even with the limit raised to
        // see every match.
        QVERIFY(!Definitions(SearchCoordinateSystems(kind, name.toStdString(), 100000)).contains(code));
    }

    void theLimitIsKept()
    {
        QCOMPARE(SearchCoordinateSystems(CrsKindWanted::Projected, "utm", 7).size(), 7u);
        QCOMPARE(SearchCoordinateSystems(CrsKindWanted::Projected, "", 50).size(), 50u);
        // A limit of zero gives no entries at all.
        QCOMPARE(SearchCoordinateSystems(CrsKindWanted::Projected, "utm", 0).size(), 0u);
        // The code's own system comes before any name.
        QCOMPARE(Definitions(SearchCoordinateSystems(CrsKindWanted::Projected, "27700", 1)),
                 QStringList{"EPSG:27700"});
        // The first of a longer list are the same as a shorter list's.
        QCOMPARE(Definitions(SearchCoordinateSystems(CrsKindWanted::Projected, "zone", 30)).mid(0, 12),
                 Definitions(SearchCoordinateSystems(CrsKindWanted::Projected, "zone", 12)));
    }

    void nothingFound()
    {
        QVERIFY(SearchCoordinateSystems(CrsKindWanted::Projected, "no such grid anywhere").empty());
        // A number that is a code in no register finds nothing, and nothing else is found by name
        // in its place.
        QVERIFY(SearchCoordinateSystems(CrsKindWanted::Projected, "999999").empty());
    }

    void definitionsOfTheirOwn()
    {
        // A PROJ string is kept as given.
        const std::string utm = "+proj=utm +zone=33 +datum=WGS84 +type=crs";
        // Surrounding blanks are trimmed, and a PROJ string gets no authority.
        const CrsEntry own = DescribeCoordinateSystem(CrsKindWanted::Projected, "  " + utm + " ");
        QVERIFY(own.Authority.empty());
        QCOMPARE(own.Definition(), utm);
        QVERIFY(!own.Geographic);

        // A WKT that carries its code is the database's entry.
        const std::string wkt = CoordinateSystem::FromDefinition("EPSG:27700").Wkt();
        const CrsEntry coded = DescribeCoordinateSystem(CrsKindWanted::Projected, wkt);
        // A WKT that carries its ID is reduced to the code, with the database's name and area of
        // use.
        QCOMPARE(coded.Definition(), std::string("EPSG:27700"));
        QCOMPARE(coded.Name, std::string("OSGB36 / British National Grid"));
        QVERIFY(!coded.Area.empty());

        // A system of a register not listed keeps its code.
        const CrsEntry lambert = DescribeCoordinateSystem(CrsKindWanted::Projected, "IGNF:LAMB93");
        // IGNF systems are not listed by the search, but a definition naming one keeps its code
        // and still gets a name.
        QCOMPARE(lambert.Definition(), std::string("IGNF:LAMB93"));
        QVERIFY(!lambert.Name.empty());

        // A deprecated code is read as the system that replaced it, which is listed.
        const CrsEntry replaced = DescribeCoordinateSystem(CrsKindWanted::Projected, "EPSG:2037");
        // The replacement must be the same definition that CoordinateSystem itself stores for the
        // old code.
        QCOMPARE(replaced.Definition(), CoordinateSystem::FromDefinition("EPSG:2037").Definition());
        QVERIFY(replaced.Definition() != "EPSG:2037");
        QVERIFY(Definitions(SearchCoordinateSystems(CrsKindWanted::Projected, replaced.Definition()))
                    .contains(QString::fromStdString(replaced.Definition())));

        // One over several lines is kept on one, as the same system.
        std::string lines = CoordinateSystem::FromDefinition(utm).Wkt();
        // After each insert the comma is followed by the line break, so searching on from at + 3
        // cannot find the same ",PARAMETER" again.
        for (std::size_t at = lines.find(",PARAMETER"); at != std::string::npos; at = lines.find(",PARAMETER", at + 3))
            lines.insert(at + 1, "\n    ");
        // This guards against a WKT with no parameters, which would leave nothing to flatten.
        QVERIFY(lines.find('\n') != std::string::npos);
        const CrsEntry flattened = DescribeCoordinateSystem(CrsKindWanted::Projected, lines);
        QVERIFY(flattened.Definition().find_first_of("\r\n") == std::string::npos);
        // The one-line form must still read as the same system as the PROJ string it came from.
        QVERIFY(CoordinateSystem::FromDefinition(flattened.Definition())
                    .SameAs(CoordinateSystem::FromDefinition(utm)));
    }

    void definitionsRefused_data()
    {
        QTest::addColumn<CrsKindWanted>("kind");
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("message");
        // A definition of the wrong kind is refused with wording about the calibration's units,
        // not as unknown.
        QTest::newRow("projected for degrees") << CrsKindWanted::Geographic << "+proj=utm +zone=33 +datum=WGS84 +type=crs"
                                               << "Degrees go with a geographic";
        QTest::newRow("geographic for km") << CrsKindWanted::Projected << "EPSG:4326" << "Kilometres go with a projected";
        QTest::newRow("nothing PROJ reads") << CrsKindWanted::Projected << "no such grid" << "Unknown coordinate system";
    }
    void definitionsRefused()
    {
        QFETCH(CrsKindWanted, kind);
        QFETCH(QString, definition);
        QFETCH(QString, message);
        try {
            DescribeCoordinateSystem(kind, definition.toStdString());
            QFAIL("accepted");
        } catch (const DigitizerError &error) {
            QVERIFY2(QString::fromStdString(error.what()).startsWith(message), error.what());
        }
    }

    // --- The recent systems in the settings file ---

    void recentOnesMostRecentFirst()
    {
        // Each test gets its own folder, so the settings file starts out absent and reads as an
        // empty list.
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        IniFile file(folder.filePath("DIGITIZE.INI").toStdString());
        QCOMPARE(AsList(ReadRecentCoordinateSystems(file)), QStringList());

        // These are remembered oldest first, so they are read back in reverse order.
        for (const char *definition : {"EPSG:27700", "EPSG:32633", "EPSG:2154"})
            RememberCoordinateSystem(file, definition);
        QCOMPARE(AsList(ReadRecentCoordinateSystems(file)),
                 (QStringList{"EPSG:2154", "EPSG:32633", "EPSG:27700"}));

        // Chosen again: moved to the front, not repeated.
        RememberCoordinateSystem(file, "EPSG:27700");
        QCOMPARE(AsList(ReadRecentCoordinateSystems(file)),
                 (QStringList{"EPSG:27700", "EPSG:2154", "EPSG:32633"}));
        // Choosing the system already at the front leaves the list unchanged.
        RememberCoordinateSystem(file, "EPSG:27700");
        QCOMPARE(AsList(ReadRecentCoordinateSystems(file)),
                 (QStringList{"EPSG:27700", "EPSG:2154", "EPSG:32633"}));
    }

    void atMostTenRecentOnes()
    {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        IniFile file(folder.filePath("DIGITIZE.INI").toStdString());
        QStringList expected;
        // Twelve codes are remembered, from 32601 to 32612; expected is built by prepending, so it
        // reads newest first.
        for (int i = 1; i <= 12; ++i) {
            const QString definition = QStringLiteral("EPSG:%1").arg(32600 + i);
            RememberCoordinateSystem(file, definition.toStdString());
            expected.prepend(definition);
        }
        QCOMPARE(AsList(ReadRecentCoordinateSystems(file)), expected.mid(0, 10));
        // Only the newest ten are kept: Recent1 holds 32612 and Recent10 holds 32603, and no
        // Recent11 key is written.
        QCOMPARE(file.ReadString(Section, "Recent10", ""), std::string("EPSG:32603"));
        QCOMPARE(file.ReadString(Section, "Recent11", "absent"), std::string("absent"));

        // One from the middle moved up: still ten, the oldest still the tenth.
        RememberCoordinateSystem(file, "EPSG:32607");
        QStringList moved = expected.mid(0, 10);
        moved.removeAll("EPSG:32607");
        moved.prepend("EPSG:32607");
        QCOMPARE(AsList(ReadRecentCoordinateSystems(file)), moved);
    }

    void theRestOfTheFileStays()
    {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        // The comment, the CRLF endings and a Recent1 key in another section must all survive
        // untouched.
        const QByteArray before = "; kept by hand\r\n[Settings]\r\nDigPenSize=3\r\n\r\n[Other]\r\nRecent1=mine\r\n";
        QVERIFY(Put(path, before));
        IniFile file(path.toStdString());
        RememberCoordinateSystem(file, "EPSG:27700");
        RememberCoordinateSystem(file, "+proj=utm +zone=33 +datum=WGS84 +type=crs");

        const QByteArray after = Read(path);
        // The existing bytes must remain a prefix of the file, so the new section is only added
        // after them.
        QVERIFY2(after.startsWith(before), after.constData());
        QCOMPARE(file.ReadString("Other", "Recent1", ""), std::string("mine"));
        // The pen size in [Settings] is still read as 3 after the writes.
        QCOMPARE(ReadPenSize(file), std::uint8_t(3));
        // A fresh reader of the same file sees the same list.
        QCOMPARE(AsList(ReadRecentCoordinateSystems(IniFile(path.toStdString()))),
                 (QStringList{"+proj=utm +zone=33 +datum=WGS84 +type=crs", "EPSG:27700"}));
    }

    void handEditedKeys()
    {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        // The section is in lower case, Recent2 is empty, Recent3 repeats Recent1 with blanks
        // around it, and Recent12 lies past the tenth key.
        QVERIFY(Put(path, "[coordinate system]\nRecent1=EPSG:27700\nRecent2=\nRecent3= EPSG:27700 \n"
                          "Recent4=EPSG:2154\nRecent12=EPSG:4326\n"));
        IniFile file(path.toStdString());
        // Empty keys and repeats are passed over; keys past the tenth are not read.
        QCOMPARE(AsList(ReadRecentCoordinateSystems(file)), (QStringList{"EPSG:27700", "EPSG:2154"}));

        // After this, the list is 32633, 27700 and 2154, which fill Recent1 to Recent3.
        RememberCoordinateSystem(file, "EPSG:32633");
        QCOMPARE(file.ReadString(Section, "Recent1", ""), std::string("EPSG:32633"));
        QCOMPARE(file.ReadString(Section, "Recent2", ""), std::string("EPSG:27700"));
        QCOMPARE(file.ReadString(Section, "Recent3", ""), std::string("EPSG:2154"));
        // Emptied, not left holding what is now in another place.
        QCOMPARE(file.ReadString(Section, "Recent4", "absent"), std::string());
        // Keys that were never there are not added.
        QCOMPARE(file.ReadString(Section, "Recent5", "absent"), std::string("absent"));
    }

    void unstorableDefinitionsAreRefused_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::newRow("empty") << "";
        // A definition with a line break cannot be stored on one line of the file.
        QTest::newRow("line break") << "GEOGCRS[\"x\",\n DATUM[\"y\"]]";
        QTest::newRow("carriage return") << "EPSG:27700\r";
    }
    void unstorableDefinitionsAreRefused()
    {
        QFETCH(QString, definition);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        IniFile file(path.toStdString());
        RememberCoordinateSystem(file, "EPSG:27700");
        const QByteArray before = Read(path);
        // The bad definition must throw invalid_argument and leave the file byte for byte as it
        // was.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RememberCoordinateSystem(file, definition.toStdString()));
        QCOMPARE(Read(path), before);
    }

    void recentEntriesOfTheKindWanted()
    {
        const std::string wkt = CoordinateSystem::FromDefinition("EPSG:27700").Wkt();
        // The unreadable entry is dropped, and the WKT comes to EPSG:27700, which is already
        // listed, so it is not repeated; the remaining order is kept.
        const std::vector<std::string> recent = {"EPSG:4326", "EPSG:27700", "no longer read", wkt,
                                                 "+proj=utm +zone=33 +datum=WGS84 +type=crs", "EPSG:4230"};
        QCOMPARE(Definitions(RecentEntries(CrsKindWanted::Projected, recent)),
                 (QStringList{"EPSG:27700", "+proj=utm +zone=33 +datum=WGS84 +type=crs"}));
        QCOMPARE(Definitions(RecentEntries(CrsKindWanted::Geographic, recent)),
                 (QStringList{"EPSG:4326", "EPSG:4230"}));
        const std::vector<CrsEntry> entries = RecentEntries(CrsKindWanted::Projected, recent);
        // Recent entries carry the database's name, not just the stored definition.
        QCOMPARE(entries.front().Name, std::string("OSGB36 / British National Grid"));
    }
};

// A core application object is made, with no GUI, for the file and PROJ tests.
QTEST_GUILESS_MAIN(TestCrsSearch)
#include "tst_crssearch.moc"
