#pragma once

// The player's time record: the position a rebuilt player resumes at and the flags that say
// whether it may be taken. `timeIsValid`: the position was taken (a rebuild leaves it
// alone); `timeLocked`: a bulk change is under way and keeps it (the preview also holds its
// re-renders back); `timeIgnoreContext`: the context's ranges are not followed meanwhile;
// `timeFromDocument`: the rebuilt player resumes at `documentTimeValue`, a project's time,
// rather than at the player's.
struct PlayerTimeRecord
{
    double timeValue = 0;
    bool timeIsValid = false;
    bool timeLocked = false;
    bool timeIgnoreContext = false;
    bool timeFromDocument = false;
    double documentTimeValue = 0;

    bool operator==(const PlayerTimeRecord &) const = default;
};
