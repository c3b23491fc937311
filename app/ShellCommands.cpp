/*
 * Carries out the main window's commands on the shared context: start-up, Open of a scan or
 * boundary file, and the pointer's read-out and presses, which go to calibration or digitizing,
 * with Follow Lines moving them to where a press lands.
 */
#include "app/ShellCommands.h"

#include "app/text/FixedText.h"
#include "app/UserPrompts.h"
#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationProcedure.h"
#include "calibration/PictureCalibration.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/LineFollowing.h"
#include "digitizing/PreviewSlices.h"
#include "errors/Errors.h"
#include "export/BoundarySave.h"
#include "files/FileNames.h"
#include "recovery/BoundaryReopen.h"
#include "recovery/DocumentRecord.h"
#include "recovery/KeptSessionRecovery.h"
#include "recovery/StartupRecovery.h"

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

std::string CurrentWorkDir()
{
    std::vector<char> buffer(PATH_MAX);
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from PATH_MAX
    // until the whole path fits; any other error is raised.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            throw InOutError::FromErrno(errno);
        buffer.resize(buffer.size() * 2);
    }
    std::string directory(buffer.data());
    // An empty result, or one without a trailing '/', gets one, so a file name can be appended
    // directly.
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    return directory;
}

void StartDocument(DigitizerContext &ctx)
{
    ResetDocument(ctx.State, ctx.View);
    ctx.State.WorkDir = CurrentWorkDir();
    OpenJournalAtStartup(ctx);
}

void Open1Click(DigitizerContext &ctx)
{
    PromptToSave(ctx);
    const auto chosen = ctx.Prompts.ExecuteOpenDialog(ctx.OpenDialogFileName);
    if (!chosen)
        return;
    // A boundary file saved with its companion: the work it was saved from, ready to go on.
    if (IsBoundaryFilePath(*chosen)) {
        ReopenBoundaryFile(ctx, *chosen);
        return;
    }
    ctx.OpenDialogFileName = *chosen;
    ctx.State.JournalFile.EmptyJournal();
    ctx.State.JournalRemovals.Create(ctx.State.WorkDir);
    ctx.State.Document.Start(ctx.State.WorkDir);
    ResetDocument(ctx.State, ctx.View);
    {
        // The busy scope ends when this block closes, before the menu changes and the record is
        // written, and also when Load raises.
        BusyScope busy(ctx.Prompts, "Opening " + FileNameOf(*chosen));
        ctx.Picture.Load(*chosen, [&busy](double fraction) { busy.Progress(fraction); });
    }
    // If Load raises, nothing from here on runs: Calibrate stays as it was and nothing is
    // recorded.
    ctx.View.SetMenuEnabled(MenuItem::Calibrate1, true);
    RecordOpenedBitmap(ctx);
    OfferPictureGeoreferencing(ctx);
}

void RecoverKeptSession1Click(DigitizerContext &ctx)
{
    PromptToSave(ctx);
    RecoverKeptSession(ctx);
}

void MapMouseMove(DigitizerContext &ctx, std::int32_t x, std::int32_t y)
{
    DigitizerState &state = ctx.State;
    if (state.Calibrated) {
        PixelToMap(state, ctx.Picture.Height(), x, y, state.CurrentMap.X, state.CurrentMap.Y);
        ctx.View.SetPanelText(StatusPanel::XPos, FixedText(state.CurrentMap.X, 10, 4));
        ctx.View.SetPanelText(StatusPanel::YPos, FixedText(state.CurrentMap.Y, 10, 4));
    } else {
        ctx.View.SetPanelText(StatusPanel::XPos, std::to_string(x));
        // Uncalibrated, rows are counted up from the bottom: in a picture 500 pixels high, the top
        // row y = 0 reads 500 and the bottom row y = 499 reads 1.
        ctx.View.SetPanelText(StatusPanel::YPos, std::to_string(ctx.Picture.Height() - y));
    }
}

void MapMouseDown(DigitizerContext &ctx, std::int32_t x, std::int32_t y)
{
    // Calibrating is tested first, so while both flags are set a press goes only to the
    // calibration.
    if (ctx.State.Calibrating)
        CalibrationPress(ctx, x, y);
    else if (ctx.State.Digitizing)
        DigitizingPress(ctx, x, y);
}

void MapMouseDown(DigitizerContext &ctx, LineFollowing &following, std::int32_t x, std::int32_t y, int radius)
{
    if (ctx.State.Calibrating)
        CalibrationPress(ctx, x, y);
    else if (ctx.State.Digitizing)
        following.Press(ctx, QPoint(x, y), radius);
}

QPoint MapMouseMove(DigitizerContext &ctx, LineFollowing &following, PreviewSlices &previewSlices, std::int32_t x,
                    std::int32_t y, int radius)
{
    previewSlices.PointerAt(ctx, QPoint(x, y), radius);
    return ShowWherePressLands(ctx, following, x, y, radius);
}

QPoint ShowWherePressLands(DigitizerContext &ctx, const LineFollowing &following, std::int32_t x, std::int32_t y,
                           int radius)
{
    const QPoint lands = following.PressLandsAt(ctx, QPoint(x, y), radius);
    // The plain read-out is reused at the landing point, so the status bar shows where the point
    // would go, not where the pointer is.
    MapMouseMove(ctx, lands.x(), lands.y());
    return lands;
}
