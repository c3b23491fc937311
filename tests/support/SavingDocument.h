#pragma once
// An open document ready to be saved, for the tests of Save and of what can go wrong with it:
// the state after start-up and Open, a calibration's header lines, and a journal in the working
// directory. With it the small helpers those tests share to look at files.

#include "app/DigitizerContext.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/JournalRecord.h"
#include "errors/Errors.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace SavingDocument {

using Records = std::vector<JournalRecord>;

inline const char *const KilometreBitmapHeader = "{ BitMap calibration co-ordinates:    102 87 1630 1205 }";
inline const char *const KilometreMapHeader = "{ Map calibration co-ordinates: 250.0000 300.0000 280.5000 325.2500 }";

inline JournalRecord Point(int startFlag, double mapX, double mapY, int pixelX = 0, int pixelY = 0)
{
    JournalRecord record;
    record.StartFlag = static_cast<std::uint8_t>(startFlag);
    record.PixelX = pixelX;
    record.PixelY = pixelY;
    record.MapX = mapX;
    record.MapY = mapY;
    return record;
}

// `count` points in segments of 50, so that a saved file is about 20 bytes a point.
inline Records ManyPoints(int count)
{
    Records records;
    for (int i = 0; i < count; ++i)
        records.push_back(Point(i % 50 == 0 ? 1 : 0, 1000.0 + i, 2000.0 - i));
    return records;
}

inline QByteArray Contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot open " + path.toUtf8() + ">";
    return file.readAll();
}

// Every entry under `folder`, to see that nothing was left behind.
inline QStringList Entries(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// Gives the file `existing` the second name `name`.
inline bool MakeHardLink(const QString &existing, const QString &name)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(name).constData()) == 0;
}

// The message a command failed with, or nothing when it went through.
template <typename Command>
std::optional<std::string> ErrorOf(Command command, DigitizerContext &ctx)
{
    try {
        command(ctx);
    } catch (const DigitizerError &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

struct Document {
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, {}, {}};

    Document()
    {
        ResetDocument(State, View);
        View.SetMenuEnabled(MenuItem::SaveAs1, true);
        State.WorkDir = QDir::currentPath().toStdString() + "/";
        State.JournalFile.CreateJournal(State.WorkDir);
        State.Document.Start(State.WorkDir);
        Ctx.OpenDialogFileName = "C:\\Maps\\Scan 1.bmp";
        State.BitmapHeaderLine = KilometreBitmapHeader;
        State.MapHeaderLine = KilometreMapHeader;
    }

    // The records written to the journal, and the document taken from the journal as recovery
    // takes it, without an undo history.
    void Digitize(const Records &records)
    {
        for (const JournalRecord &record : records)
            State.JournalFile.AppendPoint(record);
        // The document the commands would have kept beside the journal.
        std::vector<JournalRecord> journal(static_cast<std::size_t>(State.JournalFile.CountPoints()));
        State.JournalFile.SeekPoint(0);
        if (!journal.empty())
            State.JournalFile.ReadPoints(journal.data(), static_cast<std::int32_t>(journal.size()));
        State.Document.Adopt(State.WorkDir, SegmentDocument::FromJournal(journal));
        if (!records.empty())
            State.Saved = false;
    }

    // The records made as the window makes them, the document and its edit log following:
    // New Segment before each start record, Close Polygon for a copy of the segment's first
    // point, and a press at each other record's pixel taking the record's map position.
    void DigitizeByCommands(const Records &records)
    {
        if (!State.Document.LogOpen())
            State.Document.Start(State.WorkDir);
        State.Calibrated = true; // as the header lines say
        for (const JournalRecord &record : records) {
            if (record.StartsSegment()) {
                Points1Click(Ctx);
            } else if (!State.SegmentStart && record.PixelX == State.SegmentFirstPixel.X
                       && record.PixelY == State.SegmentFirstPixel.Y && record.MapX == State.SegmentFirstMap.X
                       && record.MapY == State.SegmentFirstMap.Y) {
                ClosePolygon1Click(Ctx);
                continue;
            }
            DigitizingPress(Ctx, record.PixelX, record.PixelY, MapPosition {record.MapX, record.MapY});
        }
    }

    void Name(const QString &path)
    {
        State.BoundaryFileName = QFile::encodeName(path).toStdString();
        View.SetMenuEnabled(MenuItem::Save1, true);
    }

    QString JournalPath() const { return QString::fromStdString(State.JournalFile.Path()); }
};

} // namespace SavingDocument
