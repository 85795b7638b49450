#pragma once

// A save stopped for real in the middle: the save runs in a forked child,
// which the replacement's call hook kills (SIGKILL, no clean-up of any kind)
// just before the chosen call, as a power cut or a killed program would stop
// it. The files the child left are then the caller's to examine. The child's
// syncs are answered without waiting for the disk.

#include "model/saving/ReplacementCalls.h"

#include <functional>
#include <string>
#include <vector>

namespace StoppedSave {

enum class End {
    Stopped,  // killed before the chosen call
    Finished, // the save ran to its end and answered true
    Failed,   // the save answered false
    Crashed,  // the child ended in any other way
};

// Kills the child before the first call for which stopHere answers true;
// refuse as for runStoppedAt.
End runStopped(const std::function<bool(FileReplacement::Call call, const char* path)>& stopHere,
               const std::function<bool()>& save, const FileReplacement::CallHook& refuse = {});

// Kills the child before its call number `call` (1 for the first). refuse,
// when given, answers the error number a call fails with untried (0 runs
// it), as a file system that refuses links would.
End runStoppedAt(int call, const std::function<bool()>& save, const FileReplacement::CallHook& refuse = {});

// Saves every member of a set with its bytes, together (ReplacingFile), in the
// child; true when it answered true.
bool saveSet(const std::vector<std::string>& members, const std::vector<std::string>& bytes);

// Stops that save just before its second member takes its name: the first
// member is new, the others old, and the journal tells so.
End stopSetHalfWay(const std::vector<std::string>& members, const std::vector<std::string>& bytes);

// Another instance of the program in the middle of a save of target: a child
// that has begun writing bytes under the save's lock and commits them when
// finish() is called (or the object goes).
class SaveUnderWay {
public:
    SaveUnderWay(const std::string& target, const std::string& bytes);
    ~SaveUnderWay();
    SaveUnderWay(const SaveUnderWay&) = delete;
    SaveUnderWay& operator=(const SaveUnderWay&) = delete;

    // Whether the child began its save.
    bool started() const { return started_; }
    // Lets the child commit; true when its commit succeeded.
    bool finish();

private:
    int child_ = -1;
    int stop_ = -1;
    bool started_ = false;
};

// Another instance of the program in the middle of a save of a set: a child
// that saves every member with its bytes (as saveSet) and waits just before
// the first call for which pauseHere answers true, until resume(). refuse,
// when given, answers the error number a call fails with untried (0 runs it),
// in the child, as a file system that cannot lock would.
class PausedSave {
public:
    PausedSave(const std::vector<std::string>& members, const std::vector<std::string>& bytes,
               const std::function<bool(FileReplacement::Call call, const char* path)>& pauseHere,
               const FileReplacement::CallHook& refuse = {});
    ~PausedSave();
    PausedSave(const PausedSave&) = delete;
    PausedSave& operator=(const PausedSave&) = delete;

    // Whether the child reached the call it waits at.
    bool paused() const { return paused_; }
    // Lets the child go on; true when its save answered true.
    bool resume();

private:
    int child_ = -1;
    int stop_ = -1;
    bool paused_ = false;
};

// Another instance of the program that did some work (a save, say) and
// stays open: a child that runs work, tells its answer, and waits until
// end() (or the object goes) before it exits, so that its process still runs.
class InstanceLeftOpen {
public:
    explicit InstanceLeftOpen(const std::function<bool()>& work);
    ~InstanceLeftOpen();
    InstanceLeftOpen(const InstanceLeftOpen&) = delete;
    InstanceLeftOpen& operator=(const InstanceLeftOpen&) = delete;

    // Whether the child finished its work, and what the work answered.
    bool worked() const { return worked_; }
    bool answer() const { return answer_; }
    // Lets the child end, and waits for it.
    void end();

private:
    int child_ = -1;
    int stop_ = -1;
    bool worked_ = false;
    bool answer_ = false;
};

} // namespace StoppedSave
