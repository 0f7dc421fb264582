#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace vesk {

// What is known of the meeting model beside the model service's state: why its last load failed, until a load
// succeeds or a new copy is put in place. The service stays ready through such a failure (English meetings run on
// the small model, and a meeting in another language falls back to it), so this is where the settings' set-up view
// finds that the model is damaged and offers to fetch it again, and where a meeting's line finds which case it is.
// It also keeps a meeting from loading the model more than once: after a failed load the meeting's later steps go
// straight to the small model, and the next meeting started, opened or restored tries again. One instance for the
// process, on the GUI thread.
class MeetingModelHealth : public QObject {
    Q_OBJECT
public:
    enum class Cause {
        missing,       // its folder is not there
        damaged,       // its folder is there, but a file of it is truncated, unreadable or malformed
        couldNotLoad,  // any other cause (memory, …): fetching it again would not help
    };
    struct Failure {
        Cause cause;
        QString description;
        bool operator==(const Failure&) const = default;
    };

    static MeetingModelHealth& shared();

    // The last load's failure, while nothing has mended it.
    const std::optional<Failure>& failure() const { return m_failure; }
    // Whether the meeting being worked on may still try to load the model.
    bool mayLoad() const { return m_mayLoad; }
    // Known to be in place in this run of the program: it loaded, a new copy was put in place, or its files changed
    // since the load that found them damaged (until the next load says otherwise). False before anything is known.
    bool inPlace() const { return m_inPlace; }
    // A download that puts the meeting model in place runs (the missing models' or a new copy of a damaged one).
    bool fetching() const { return m_fetching; }

    // A load failed with `error`; `folderPresent`: the model's folder resolved after the failure.
    void noteLoadFailed(const std::exception_ptr& error, bool folderPresent);
    // A meeting in another language was given the small model because the meeting model is not installed.
    void noteMissing();
    void noteLoaded();
    // A new copy (or the missing model) is in place, or the engines are installed afresh: what failed is
    // forgotten and the model may be tried at once.
    void noteReplaced();
    // A meeting is started, opened from the history or restored: it may try the model once (the files are
    // looked at again first, see checkFiles).
    void allowLoad();
    // The model's files found damaged have changed on disk since (put back by hand, or by another program), or the
    // folder found missing resolves again: the mark goes until the next load, which may be tried at once. Only
    // looks: nothing is tidied, moved or loaded.
    void checkFiles();
    void noteFetching(bool fetching);
    // The engines are installed afresh: nothing is known of the model.
    void reset();

    static Cause causeOf(const std::exception_ptr& error, bool folderPresent);
    // "missing", "damaged" or "could_not_load", as diagnostics lines name the cause.
    static QString causeName(Cause cause);

    // What identifies the meeting model's files on disk: each file's path, size and modification time. Empty when
    // no folder resolves.
    static QStringList filesOnDisk();

signals:
    // The failure, whether the model is known to be in place or whether a fetch of it runs changed.
    void failureChanged();

private:
    void setFailure(std::optional<Failure> failure, bool inPlace);

    std::optional<Failure> m_failure;
    bool m_mayLoad = true;
    bool m_inPlace = false;
    bool m_fetching = false;
    // The files as the load that found them damaged saw them.
    QStringList m_damagedFiles;
};

}  // namespace vesk
