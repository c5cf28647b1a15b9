#pragma once
// The two name lists read at start-up from the program's own directory:
//   "Pondrel.knownvalues.txt"     the value names that level verification accepts without a
//                                 warning; an entry holding "%" is a pattern (Anim%02d)
//   "Pondrel.ignoretextures.txt"  texture names that texture handling skips
//
// Both are text files of one entry per line. Leading spaces and tabs are skipped and trailing
// spaces, tabs and line breaks cut; what is left, inner spaces included, is the entry. An empty
// line, or one whose entry begins with "%", is a comment. A line longer than 1023 bytes is taken
// in pieces of 1023 bytes, each piece a line of its own, so no line costs more memory than that.
// Entries are names, so an entry ends at a zero byte. A repeated entry is kept once.

#include <filesystem>
#include <istream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pondrel {

class MessageLog;
class UserInterface;

// Ordered by bytes (std::string compares its characters as unsigned bytes).
using NameList = std::set<std::string, std::less<>>;
using KnownValues = NameList;
using IgnoreTextures = NameList;

inline constexpr std::size_t kMaxNameListLine = 1023;

// Adds the entries of the list text in `in` to `names`. Reads to the end of the stream or to the
// first read error.
void readNameList(std::istream& in, NameList& names);

// Empties `names`, then reads the list file at `path` into it. A file that cannot be opened
// shows the box "Message" ("Couldn't locate file \"path\"\n", OK), writes "Couldn't find
// \"path\"\n\n" to the log and leaves `names` empty (false); a file that opens writes
// "Found \"path\":\n" to the log. Those two lines are meant for the log file alone: the program
// loads its lists at start-up, before any messages window is open. The path is looked up without
// regard to letter case where it does not exist as written.
bool loadNameList(const std::filesystem::path& path, NameList& names, UserInterface& ui, MessageLog& log);

// Whether `name` scans with `pattern` as the C library's sscanf reads it up to the pattern's
// first conversion: a blank in the pattern matches any run of white space (also none), "%%" a
// percent sign after optional white space, any other byte itself; then the first conversion
// must yield a number. That conversion is a decimal integer (d, i or u, with an optional width
// and length modifier): optional white space, an optional sign, then at least one digit, the
// sign and digits within the width. Whatever follows the number is not looked at. A pattern
// whose first conversion is of another kind (text, float, one with "*" that assigns nothing),
// or that has none, matches no name.
bool scansWithNumber(std::string_view name, std::string_view pattern);

// The known value names with their patterns picked out, as the unknown-value check of one
// verification uses them. It refers to the list it was made from, which must outlive it.
class KnownValueNames {
public:
    KnownValueNames() = default;
    // The patterns are the entries holding "%", in list order.
    explicit KnownValueNames(const KnownValues& names);

    // An empty list turns the unknown-value check off.
    bool empty() const { return names_ == nullptr || names_->empty(); }
    // An entry of the list, or a name that scans with one of the patterns.
    bool isKnown(std::string_view name) const;
    const std::vector<std::string>& patterns() const { return patterns_; }

private:
    const KnownValues* names_ = nullptr;
    std::vector<std::string> patterns_;
};

}  // namespace pondrel
