#include "model/saving/ReplacementNotices.h"

#include "model/saving/ReplacementRecord.h"

#include <set>
#include <utility>

#include <sys/stat.h>

namespace FileReplacement {

namespace {

struct Notices {
    RecoveryNotice notice;
    ReasonWording wording;
    MixedSetWording mixedWording;
    int depth = 0;
    std::vector<Recovery> pending;
    // What was already told while the program runs.
    std::set<std::string> told;
    // What was told in this batch, for the record to remember across starts.
    std::vector<std::string> toldToRemember;
};

Notices& notices()
{
    static Notices state;
    return state;
}

void deliver()
{
    Notices& n = notices();
    if (!n.toldToRemember.empty()) {
        std::vector<std::string> keys;
        keys.swap(n.toldToRemember);
        rememberTold(keys);
    }
    if (n.pending.empty())
        return;
    std::vector<Recovery> all;
    all.swap(n.pending);
    if (!n.notice)
        return;
    try {
        n.notice(all);
    } catch (...) {
        // A notice that fails to show loses only the telling; the files stand.
    }
}

// What makes a notice news: the same outcome of the same file (a journal has
// a name of its own), for the same reason and members, is told once.
std::string toldKey(const Recovery& recovery)
{
    std::string key = std::to_string(static_cast<int>(recovery.outcome)) + '\n' + recovery.file + '\n' +
                      recovery.error.category().name() + std::to_string(recovery.error.value());
    for (const std::string& member : recovery.members)
        key += '\n' + member;
    return key;
}

// The files as they stand: one changed, or made anew under the same name, is
// news again.
std::string standing(const std::vector<std::string>& files)
{
    std::string text;
    for (const std::string& file : files) {
        struct stat st {};
        text += '\n' + file;
        if (::lstat(file.c_str(), &st) == 0)
            text += ' ' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
                    std::to_string(st.st_mtim.tv_sec) + ' ' + std::to_string(st.st_mtim.tv_nsec);
    }
    return text;
}

} // namespace

void tell(std::vector<Recovery>& list, Recovery recovery)
{
    list.push_back(recovery);
    notices().pending.push_back(std::move(recovery));
    if (notices().depth == 0)
        deliver();
}

void tellOnce(std::vector<Recovery>& list, Recovery recovery, const std::vector<std::string>& files)
{
    // What was told is forgotten by the thousand, at worst to be told once more.
    constexpr std::size_t MostRemembered = 1000;
    Notices& n = notices();
    if (n.told.size() >= MostRemembered)
        n.told.clear();
    if (!n.told.insert(toldKey(recovery)).second)
        return;
    if (!files.empty()) {
        const std::string key = toldKey(recovery) + standing(files);
        if (toldBefore(key))
            return;
        n.toldToRemember.push_back(key);
    }
    tell(list, std::move(recovery));
}

NoticeBatch::NoticeBatch()
{
    ++notices().depth;
}

NoticeBatch::~NoticeBatch()
{
    if (--notices().depth == 0)
        deliver();
}

void setRecoveryNotice(RecoveryNotice installed)
{
    notices().notice = std::move(installed);
}

void setReasonWording(ReasonWording wording)
{
    notices().wording = std::move(wording);
}

std::string reasonText(const std::error_code& error)
{
    if (!error)
        return {};
    return notices().wording ? notices().wording(error) : error.message();
}

void setMixedSetWording(MixedSetWording wording)
{
    notices().mixedWording = std::move(wording);
}

std::string mixedSetText(const MixedSet& set)
{
    if (notices().mixedWording)
        return notices().mixedWording(set);
    auto list = [](const std::vector<std::string>& files) {
        std::string text;
        for (const std::string& file : files)
            text += (text.empty() ? "" : ", ") + file;
        return text.empty() ? std::string("none") : text;
    };
    return reasonText(ReplacementError::SetInterrupted) + "; new files: " + list(set.newFiles) +
           "; earlier files: " + list(set.oldFiles) + "; " + set.owner + " settles it by opening it with write access";
}

} // namespace FileReplacement
