/*
 * Passes each Follow Lines menu command to the LineFollowing object. After Follow Lines is
 * switched on or off, or its settings change, both are written to the settings file at once.
 */
#include "digitizing/FollowLinesCommands.h"

#include "digitizing/FollowLinesSettings.h"
#include "digitizing/LineFollowing.h"
#include "settings/IniFile.h"

void FollowLines1Click(DigitizerContext &, LineFollowing &following, bool on)
{
    following.SetOn(on);
    KeepFollowLinesSettings(following);
}

void FollowLinesSettings1Click(DigitizerContext &ctx, LineFollowing &following)
{
    const auto chosen = ctx.Prompts.ExecuteFollowSettingsDlg(following.Settings());
    if (!chosen)
        return;
    // WithinRange puts the default in place of any value the dialog returned outside its allowed
    // range, before the follower sees it.
    following.SetSettings(WithinRange(*chosen));
    KeepFollowLinesSettings(following);
}

void MapEscape(DigitizerContext &ctx, LineFollowing &following)
{
    // Only a preview shown can be dropped: an Escape before the first point means nothing.
    if (following.Previewing(ctx))
        following.DropPreview();
}

void UndoTracedRun1Click(DigitizerContext &ctx, LineFollowing &following)
{
    following.UndoRun(ctx);
}

void KeepFollowLinesSettings(const LineFollowing &following)
{
    // Any exception from opening or writing the file is swallowed here, so a change of setting
    // still takes effect.
    try {
        IniFile settings(SettingsFilePath());
        WriteFollowLinesSettings(settings, {following.On(), following.Settings()});
    } catch (const std::exception &) {
    }
}
