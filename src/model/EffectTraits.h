#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

class Filter;

// What the chain, the preview and the panels need to know about an effect class beyond its
// inputs: how it takes the frame time, whether it carries a medium of its own, what of it a
// parameter set writes, and so on. Every question an operation asks about an effect's kind
// is a question about these traits.
//
// Each class's traits are registered with its entry in the effect catalogue (those of the
// classes still to come as well, so that their placeholders answer as the classes will). A
// class has the traits registered for it and for each of its superclasses
// (FilterClass::classHierarchy), so an effect created under a registered name, or declared
// a subclass of one, has the class's traits. Thread-safe.
struct EffectTraits
{
    enum Trait : quint32 {
        // Frame time: as a media time of the composition, or in seconds. Either makes the
        // effect time-driven: it takes its time range as animation start and end.
        TakesMediaTime = 1u << 0,
        TakesSeconds = 1u << 1,
        // Also sees the unfiltered frame ("inputOriginalImage").
        SeesOriginalFrame = 1u << 2,
        // Its sound replaces the composition's own while it is active.
        Soundtrack = 1u << 3,
        // Carries a medium of its own, loaded into its own player asset.
        CarriesMedia = 1u << 4,
        // Reads frames of its own video (re-opened at a seek).
        ReadsOwnVideo = 1u << 5,
        // A start point on the video: the start-point blend, the acceleration term and the
        // stored "parameterStartPoint".
        OnVideoPoint = 1u << 6,
        // An on-video rectangle kept in step with the time.
        PlacedOnVideo = 1u << 7,
        // Draws into the window's shared drawing context.
        Draws = 1u << 8,
        // What a parameter set writes of it besides its inputs: its media well's file, its own
        // media time range, its text, its assigned path, its drawn mask.
        WritesMediaFile = 1u << 9,
        WritesTimeRange = 1u << 10,
        WritesText = 1u << 11,
        WritesPath = 1u << 12,
        WritesMask = 1u << 13,
        // Its path is loaded after all its values when a set is applied.
        PathLoadedLast = 1u << 14,
        // How a set's media are re-opened for it: by an image task, or by a timed task.
        ReopensPicture = 1u << 15,
        ReopensTimedMedium = 1u << 16,
        // A look pack: a colour cube chosen from a pack, behind a companion entry.
        LookPack = 1u << 17,
        // The main effect of a companion pair (tone curves and look packs). Asked of the exact
        // class name, never of a subclass.
        CompanionMain = 1u << 18,
        // Its panel has no fade controls.
        Fadeless = 1u << 19,
        // Its row is named after the file in its image well.
        RowNamesWellFile = 1u << 20,
        // A well that was emptied changes nothing of it: it keeps its picture and the preview
        // and its row stay as they were.
        KeepsEmptiedWell = 1u << 21,
        // Its inputs are laid out for the full-size frame: its panel hands it the preview's
        // size without the preview's scaling.
        UsesFrameSize = 1u << 22,
        // Shows a tilt-shift band over the video that follows its values.
        TiltShiftBand = 1u << 23,
        // Finds faces with the window's face detector, made for it and let go with the last
        // such effect.
        UsesFaceDetector = 1u << 24,
        // Its "inputSpeed" is the playing speed of its own medium: a new speed rebuilds the
        // player for it, and its panel shows the speed as a field alone (the panel asks the
        // exact class name, never a subclass).
        SpeedOfOwnMedium = 1u << 25,
        // Its row never names the file in its media well: without a medium of its own the
        // row stays as it is.
        RowIgnoresWell = 1u << 26,
        // Its panel spells its slider rows' names out, a space before each capital that
        // follows a small letter (asked of the exact class name, never of a subclass).
        SpacedRowNames = 1u << 27,
    };
    Q_DECLARE_FLAGS(Traits, Trait)

    // What an export switches of it to rendering at the movie's full size before the first
    // frame, and back after the last (the steps it has nothing to undo for stay as they are).
    enum class Export : quint32 {
        Block = 1u << 0,          // its parameters held still while the movie is written
        Snapshot = 1u << 1,       // its parameters copied, and restored after
        DrawingSize = 1u << 2,    // drawn at the movie's frame size
        FullScale = 1u << 3,      // rendered without the preview's scaling
        Scene = 1u << 4,          // its scene set up at the movie's size, the preview's after
        Reader = 1u << 5,         // its own video read anew from where the composition starts
        DrawingContext = 1u << 6, // the shared drawing context made at the movie's size, the preview's after
        InputScaling = 1u << 7,   // its frame-size inputs scaled for the movie, back after
        RenderedSound = 1u << 8,  // its sound rendered into a file of its own, at the movie's rate
    };
    Q_DECLARE_FLAGS(ExportSteps, Export)

    // The family an effect's row in the timeline is coloured by.
    enum class Family { Other, Red, Blue, Layer, Green, Equaliser, BlackWhite, Text };

    // The order the panel lays the inputs out in, when it is not the class's own.
    enum class InputOrder { AsDeclared, Reversed };
    // What it takes of a new picture in its image well: nothing, the blend image, a scene
    // sized for the preview, or the mask image.
    enum class WellPicture { None, BlendImage, Scene, MaskImage };

    Traits traits = {};
    InputOrder inputOrder = InputOrder::AsDeclared;
    WellPicture wellPicture = WellPicture::None;
    ExportSteps exportSteps = {};
    Family family = Family::Other;

    bool has(Trait trait) const { return traits.testFlag(trait); }
    bool hasAll(Traits wanted) const { return (traits & wanted) == wanted; }
    bool operator==(const EffectTraits &) const = default;

    // Registers the traits of `className`, replacing any registered before.
    static void registerClass(const QString &className, EffectTraits traits);
    // The traits registered for exactly `className`.
    static EffectTraits ofExactClass(const QString &className);
    // The traits of `className` and its superclasses together; the input order and the well
    // picture (and the family) are the nearest ones that are not the declared order and
    // nothing (other).
    static EffectTraits ofClass(const QString &className);
    // The traits of the class `filter` was created as (none for null).
    static EffectTraits of(const Filter *filter);
    static bool has(const Filter *filter, Trait trait) { return of(filter).has(trait); }
    // The classes registered with `trait` themselves, in registration order.
    static QStringList classesWith(Trait trait);
};
Q_DECLARE_OPERATORS_FOR_FLAGS(EffectTraits::Traits)
Q_DECLARE_OPERATORS_FOR_FLAGS(EffectTraits::ExportSteps)
