/*
 * Runs saves in forked children, so that one can be killed or held at a chosen point while the
 * test process lives on. The run functions install a call hook in the child, wait for it and turn
 * its exit status into an End. The three classes keep a child waiting instead: it reports over one
 * pipe and blocks reading a second, whose write end the object holds in stop_. finish(), resume()
 * and end() all release and reap that child through letGo, as do the destructors.
 */
#include "StoppedSave.h"

#include "model/saving/ReplacingFile.h"

#include <cerrno>
#include <csignal>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace StoppedSave {

namespace {

// The hook is set after the fork, so the test process keeps its own. The child's exit code carries
// the save's answer: 0 becomes Finished, 1 Failed, and a higher code or a signal other than
// SIGKILL becomes Crashed.
End runWithHook(const FileReplacement::CallHook& hook, const std::function<bool()>& save)
{
    const pid_t child = ::fork();
    if (child < 0)
        return End::Crashed;
    if (child == 0) {
        FileReplacement::setCallHook(hook);
        const bool saved = save();
        // No destructors and no test runner output from the copy of the process.
        ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    // A signal handled in the test process can interrupt the wait; without another try the child
    // would stay unreaped and its end be misreported.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return End::Crashed;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return End::Stopped;
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 1)
        return WEXITSTATUS(status) == 0 ? End::Finished : End::Failed;
    return End::Crashed;
}

// Lets a child waiting on its stop pipe go on (a byte when it waits for one,
// else the pipe's end alone) and answers whether it ended its save well.
bool letGo(pid_t& child, int stop, bool write)
{
    // Covers a child that never started and one already let go. waitpid with -1 would wait for any
    // child of the process, not this one.
    if (child <= 0)
        return false;
    const char c = 1;
    if (write)
        static_cast<void>(::write(stop, &c, 1));
    ::close(stop);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Marks the child as reaped, so a destructor that runs after an explicit finish(), resume() or
    // end() does nothing more.
    child = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two pipes, both or neither: false, with none left open, where the system
// gave no more.
bool twoPipes(int first[2], int second[2])
{
    if (::pipe(first) != 0)
        return false;
    if (::pipe(second) == 0)
        return true;
    ::close(first[0]);
    ::close(first[1]);
    return false;
}

} // namespace

End runStopped(const std::function<bool(FileReplacement::Call call, const char* path)>& stopHere,
               const std::function<bool()>& save, const FileReplacement::CallHook& refuse)
{
    return runWithHook(
        [&](FileReplacement::Call call, const char* path) {
            if (stopHere(call, path))
                ::raise(SIGKILL);
            return refuse ? refuse(call, path) : 0;
        },
        save);
}

bool saveSet(const std::vector<std::string>& members, const std::vector<std::string>& bytes)
{
    // files owns the writers and all borrows them for the commit. The pointers stay good while
    // files grows, since only the unique_ptrs move. bytes needs an entry for each member.
    std::vector<std::unique_ptr<ReplacingFile>> files;
    std::vector<ReplacingFile*> all;
    for (std::size_t i = 0; i < members.size(); ++i) {
        files.push_back(std::make_unique<ReplacingFile>(members[i]));
        files.back()->write(bytes[i]);
        all.push_back(files.back().get());
    }
    return ReplacingFile::commitAll(all);
}

// The path is compared as text, so the second member must be spelled as the save passes it to the
// call. With members a and b, the child dies at the Rename whose path is b. A set needs at least
// two members, as at(1) throws otherwise.
End stopSetHalfWay(const std::vector<std::string>& members, const std::vector<std::string>& bytes)
{
    return runStopped([&](FileReplacement::Call kind,
                          const char* path) { return kind == FileReplacement::Call::Rename && path == members.at(1); },
                      [&] { return saveSet(members, bytes); });
}

End runStoppedAt(int call, const std::function<bool()>& save, const FileReplacement::CallHook& refuse)
{
    int count = 0;
    return runWithHook(
        [&](FileReplacement::Call kind, const char* path) {
            // Each hooked call counts, refused ones and syncs too. With call 3, two calls get
            // their answers and the third kills the child. A number beyond the save's last call
            // lets it end by itself, which tells a loop over the calls where to stop.
            if (++count == call)
                ::raise(SIGKILL);
            if (const int refused = refuse ? refuse(kind, path) : 0)
                return refused;
            // A kill leaves what was written in the system's hands; the syncs
            // matter for a power cut, which a test cannot make.
            return kind == FileReplacement::Call::Fsync ? FileReplacement::SkipCall : 0;
        },
        save);
}

// The constructor blocks until the child has written its bytes, so the save is already under way
// when the test goes on.
SaveUnderWay::SaveUnderWay(const std::string& target, const std::string& bytes)
{
    int started[2];
    int stop[2];
    if (!twoPipes(started, stop))
        return;
    child_ = ::fork();
    if (child_ == 0) {
        ReplacingFile busy(target);
        busy.write(bytes);
        char c = 1;
        static_cast<void>(::write(started[1], &c, 1));
        static_cast<void>(::read(stop[0], &c, 1));
        ::_exit(busy.commit() ? 0 : 1);
    }
    char c = 0;
    started_ = child_ > 0 && ::read(started[0], &c, 1) == 1;
    for (int fd : {started[0], started[1], stop[0]})
        ::close(fd);
    stop_ = stop[1];
}

SaveUnderWay::~SaveUnderWay()
{
    finish();
}

bool SaveUnderWay::finish()
{
    // The byte is needed here: the child keeps its own copy of the pipe's write end, so closing
    // the parent's would not end its read.
    return letGo(child_, stop_, true);
}

PausedSave::PausedSave(const std::vector<std::string>& members, const std::vector<std::string>& bytes,
                       const std::function<bool(FileReplacement::Call call, const char* path)>& pauseHere,
                       const FileReplacement::CallHook& refuse)
{
    int reached[2];
    int stop[2];
    if (!twoPipes(reached, stop))
        return;
    child_ = ::fork();
    if (child_ == 0) {
        ::close(reached[0]);
        ::close(stop[1]);
        // Only the first match waits. Later calls that pauseHere would also choose go straight on,
        // as nobody would answer a second wait.
        bool waited = false;
        FileReplacement::setCallHook([&](FileReplacement::Call kind, const char* path) {
            if (!waited && pauseHere(kind, path)) {
                waited = true;
                char c = 1;
                static_cast<void>(::write(reached[1], &c, 1));
                static_cast<void>(::read(stop[0], &c, 1));
            }
            if (const int refused = refuse ? refuse(kind, path) : 0)
                return refused;
            return kind == FileReplacement::Call::Fsync ? FileReplacement::SkipCall : 0;
        });
        const bool saved = saveSet(members, bytes);
        ::_exit(saved ? 0 : 1);
    }
    ::close(reached[1]);
    ::close(stop[0]);
    char c = 0;
    // The child's end closes the pipe where it never reached the call.
    paused_ = child_ > 0 && ::read(reached[0], &c, 1) == 1;
    ::close(reached[0]);
    stop_ = stop[1];
}

PausedSave::~PausedSave()
{
    resume();
}

bool PausedSave::resume()
{
    // A child that never waited has no reader left on the pipe.
    return letGo(child_, stop_, paused_);
}

InstanceLeftOpen::InstanceLeftOpen(const std::function<bool()>& work)
{
    int told[2];
    int stop[2];
    if (!twoPipes(told, stop))
        return;
    child_ = ::fork();
    if (child_ == 0) {
        ::close(told[0]);
        ::close(stop[1]);
        // Both answers send a byte, so a false answer differs from a child that died: byte 0 gives
        // worked_ true and answer_ false, while a closed pipe leaves both false.
        char c = work() ? 1 : 0;
        static_cast<void>(::write(told[1], &c, 1));
        static_cast<void>(::read(stop[0], &c, 1));
        ::_exit(0);
    }
    ::close(told[1]);
    ::close(stop[0]);
    char c = 0;
    worked_ = child_ > 0 && ::read(told[0], &c, 1) == 1;
    answer_ = worked_ && c == 1;
    ::close(told[0]);
    stop_ = stop[1];
}

InstanceLeftOpen::~InstanceLeftOpen()
{
    end();
}

void InstanceLeftOpen::end()
{
    letGo(child_, stop_, worked_);
}

} // namespace StoppedSave
