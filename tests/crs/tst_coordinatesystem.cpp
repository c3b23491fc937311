// Coordinate systems from the definitions users type, their units, and the agreement of the
// calibration's units with them.

#include "crs/CoordinateSystem.h"
#include "errors/Errors.h"

#include <QtTest>

#include <ogr_spatialref.h>

// Each slot runs as a Qt test, and a slot ending in _data supplies the rows that its namesake runs
// once each, fetched by column name.
class TestCoordinateSystem : public QObject {
    Q_OBJECT

private slots:
    void definitions_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("geographic");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("fromMapUnits");
        // The last column is the system's units per map unit, where a map unit is a kilometre for
        // a projected system and a degree for a geographic one: 1000 metres, or 1 degree.
        QTest::newRow("British National Grid") << "EPSG:27700" << "EPSG:27700" << false << "metre" << 1000.0;
        QTest::newRow("lower-case code") << "epsg:32633" << "EPSG:32633" << false << "metre" << 1000.0;
        QTest::newRow("WGS 84") << "EPSG:4326" << "EPSG:4326" << true << "degree" << 1.0;
        QTest::newRow("ED50") << "EPSG:4230" << "EPSG:4230" << true << "degree" << 1.0;
        // A US survey foot is 1200/3937 m, so one kilometre is 1000 / 0.3048006 ≈ 3280.833 feet.
        QTest::newRow("US survey feet") << "EPSG:2227" << "EPSG:2227" << false << "US survey foot"
                                        << 1000.0 / (1200.0 / 3937.0);
        // A PROJ string carries no authority code, so this row gives "unknown" and the identifier
        // check below is skipped for it.
        QTest::newRow("kilometres") << "+proj=utm +zone=33 +datum=WGS84 +units=km +type=crs"
                                    << "unknown" << false << "kilometre" << 1.0;
    }
    void definitions()
    {
        QFETCH(QString, definition);
        QFETCH(QString, identifier);
        QFETCH(bool, geographic);
        QFETCH(QString, unit);
        QFETCH(double, fromMapUnits);
        const CoordinateSystem crs = CoordinateSystem::FromDefinition(definition.toStdString());
        if (identifier != QLatin1String("unknown"))
            QCOMPARE(QString::fromStdString(crs.Identifier()), identifier);
        QCOMPARE(crs.IsGeographic(), geographic);
        QCOMPARE(crs.IsProjected(), !geographic);
        QCOMPARE(QString::fromStdString(crs.UnitName()), unit);
        // The tolerance is relative, 1e-9 of the expected value, so the 3280.8-foot row is held as
        // tightly as the 1.0 rows.
        QVERIFY(qAbs(crs.FromMapUnits() - fromMapUnits) < 1e-9 * fromMapUnits);
        // What is stored makes the same system again.
        const CoordinateSystem again = CoordinateSystem::FromDefinition(crs.Definition());
        QVERIFY(again.SameAs(crs));
        QVERIFY(!crs.Wkt().empty());
        QVERIFY(!crs.EsriWkt().empty());
    }

    void unknownDefinitionsAreRefused_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::newRow("empty") << "";
        QTest::newRow("no such code") << "EPSG:999999";
        QTest::newRow("words") << "no such coordinate system at all";
        // The loopback address must be refused with the same message as text that PROJ cannot read
        // at all.
        QTest::newRow("a URL is never fetched") << "http://127.0.0.1:9/epsg/4326";
    }
    void unknownDefinitionsAreRefused()
    {
        QFETCH(QString, definition);
        try {
            CoordinateSystem::FromDefinition(definition.toStdString());
            // This is reached only when FromDefinition returned instead of throwing.
            QFAIL("accepted");
        } catch (const DigitizerError &error) {
            // The message must begin with the prefix followed by the definition as typed, so the
            // empty row expects the bare prefix.
            QVERIFY2(QString::fromUtf8(error.what()).startsWith("Unknown coordinate system: " + definition),
                     error.what());
        }
    }

    void axesAreEastingFirst()
    {
        // EPSG:4326 is latitude first by the authority; the program always means x = longitude.
        const CoordinateSystem wgs84 = CoordinateSystem::FromDefinition("EPSG:4326");
        // The mapping is 1-based: data axis 1 is the system's axis 2 (longitude) and data axis 2
        // is axis 1 (latitude).
        QCOMPARE(wgs84.Reference().GetDataAxisToSRSAxisMapping(), (std::vector<int>{2, 1}));
    }

    void unitsMustAgree()
    {
        const CoordinateSystem grid = CoordinateSystem::FromDefinition("EPSG:27700");
        const CoordinateSystem wgs84 = CoordinateSystem::FromDefinition("EPSG:4326");
        // The flag is true for a calibration in degrees; an empty result means the units agree,
        // and otherwise it holds a message naming the system's code.
        QVERIFY(!UnitsMismatch(grid, false));
        QVERIFY(!UnitsMismatch(wgs84, true));
        QVERIFY(UnitsMismatch(grid, true)->find("EPSG:27700 is not one") != std::string::npos);
        QVERIFY(UnitsMismatch(wgs84, false)->find("EPSG:4326 is not one") != std::string::npos);
    }
};

// No application object is made, since none of these tests needs an event loop.
QTEST_APPLESS_MAIN(TestCoordinateSystem)
#include "tst_coordinatesystem.moc"
