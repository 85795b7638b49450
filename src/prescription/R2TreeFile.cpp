// The members of R2Tree that store the tree in its save file and rebuild it,
// write the text dump of its nodes and report figures about its shape.

#include "R2Tree.h"

#include "model/saving/ReplacingFile.h"
#include "model/numbers/Vb.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view Banner = "2 dimensional R-Tree in Main Memory. Implementation by Quorbeltravisk";
static_assert(Banner.size() == 69);

constexpr long FileNotFoundError = 53;
constexpr long InputPastEndError = 62;
constexpr long FileAccessError = 75;
constexpr long InvalidFormatError = 321;

// Built by insertion a tree is a few levels deep; a file that nests deeper is
// damaged, and following it would only exhaust the stack.
constexpr int MaxDepth = 64;

// A node record's count, leaf flag and entry fields, and a leaf entry's id.
constexpr std::size_t NodeHeaderSize = 3;
constexpr std::size_t EntryFieldsSize = 18;
constexpr std::size_t EntryIdSize = 4;

void putByte(std::string& out, std::uint8_t v)
{
    out.push_back(char(v));
}

void putInt16(std::string& out, std::int16_t v)
{
    const auto u = std::uint16_t(v);
    out.push_back(char(u & 0xFF));
    out.push_back(char(u >> 8));
}

void putLong(std::string& out, std::int32_t v)
{
    const auto u = std::uint32_t(v);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((u >> shift) & 0xFF));
}

void saveNode(std::string& out, const R2TreeNode& n)
{
    if (n.Entries.size() > 255)
        throw Vb::Error(Vb::OverflowError, "R2Tree.Save", "Overflow");
    const bool leaf = n.IsLeaf();
    putByte(out, std::uint8_t(n.Entries.size()));
    putInt16(out, leaf ? -1 : 0);
    for (const auto& e : n.Entries) {
        putLong(out, e->ChildXMax);
        putLong(out, e->ChildXMin);
        putLong(out, e->ChildYMax);
        putLong(out, e->ChildYMin);
        putInt16(out, e->Orientation ? -1 : 0);
        if (leaf)
            putLong(out, e->EntryId);
        else
            saveNode(out, *e->ChildNode);
    }
}

// Writes beside the target and renames over it, so that a failed write never
// leaves a half-written file in place of a good one.
void writeReplacing(const std::string& fileName, const std::string& bytes, const char* source)
{
    ReplacingFile out(fileName);
    out.write(bytes);
    if (!out.commit())
        throw Vb::Error(FileAccessError, source, "Path/File access error");
}

void exportNode(std::string& out, const R2TreeNode& n)
{
    out += std::to_string(n.number());
    for (long v : {long(n.Level()), long(n.XMin), long(n.XMax), long(n.YMin), long(n.YMax),
                   long(n.ParentNode ? n.ParentNode->number() : 0)}) {
        out += ' ';
        out += std::to_string(v);
    }
    out += "\r\n";
    if (!n.IsLeaf())
        for (const auto& e : n.Entries)
            exportNode(out, *e->ChildNode);
}

std::int32_t subtreeNodes(const R2TreeNode& n)
{
    std::int32_t count = 1;
    if (!n.IsLeaf())
        for (const auto& e : n.Entries)
            count += subtreeNodes(*e->ChildNode);
    return count;
}

double subtreeEntries(const R2TreeNode& n)
{
    double count = double(n.Entries.size());
    if (!n.IsLeaf())
        for (const auto& e : n.Entries)
            count += subtreeEntries(*e->ChildNode);
    return count;
}

double subtreeCapacity(const R2TreeNode& n, const R2Tree& tree)
{
    if (n.IsLeaf())
        return tree.MaxEntriesLeaf;
    double capacity = tree.MaxEntriesNode;
    for (const auto& e : n.Entries)
        capacity += subtreeCapacity(*e->ChildNode, tree);
    return capacity;
}

double subtreeLeafEntries(const R2TreeNode& n)
{
    if (n.IsLeaf())
        return double(n.Entries.size());
    double count = 0;
    for (const auto& e : n.Entries)
        count += subtreeLeafEntries(*e->ChildNode);
    return count;
}

} // namespace

// The save file's bytes, read from the front with every read checked against
// what is left.
class R2Tree::FileReader {
public:
    explicit FileReader(std::string bytes) : bytes_(std::move(bytes)) {}

    std::size_t remaining() const { return bytes_.size() - position_; }

    void need(std::size_t size) const
    {
        if (size > remaining())
            throw Vb::Error(InputPastEndError, "R2Tree.Load", "Input past end of file");
    }
    void skip(std::size_t size)
    {
        need(size);
        position_ += size;
    }
    std::uint8_t byte()
    {
        need(1);
        return std::uint8_t(bytes_[position_++]);
    }
    std::int16_t int16()
    {
        need(2);
        const std::uint16_t v =
            std::uint16_t(std::uint8_t(bytes_[position_]) | (std::uint8_t(bytes_[position_ + 1]) << 8));
        position_ += 2;
        return std::int16_t(v);
    }
    std::int32_t int32()
    {
        need(4);
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t(bytes_[position_ + std::size_t(i)]);
        position_ += 4;
        return std::int32_t(v);
    }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

void R2Tree::Save(const std::string& fileName)
{
    std::string bytes(Banner);
    putByte(bytes, MaxEntriesLeaf);
    putByte(bytes, MaxEntriesNode);
    putByte(bytes, MinEntriesLeaf);
    putByte(bytes, MinEntriesNode);
    saveNode(bytes, *RootNode);
    writeReplacing(fileName, bytes, "R2Tree.Save");
}

void R2Tree::Load(const std::string& fileName)
{
    std::string bytes;
    {
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::path(fileName), ec))
            throw Vb::Error(FileAccessError, "R2Tree.Load", "Path/File access error");
        std::ifstream in(std::filesystem::path(fileName), std::ios::binary);
        if (!in)
            throw Vb::Error(FileNotFoundError, "R2Tree.Load", "File not found");
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            throw Vb::Error(FileAccessError, "R2Tree.Load", "Path/File access error");
    }
    FileReader reader(std::move(bytes));
    // The banner is not compared: any 69 bytes will do.
    reader.skip(Banner.size());

    // AddEntry tests against the tree's capacities, so the file's are in force
    // while it loads; a file that fails gives the old ones back.
    const std::uint8_t oldMaxLeaf = MaxEntriesLeaf, oldMaxNode = MaxEntriesNode;
    const std::uint8_t oldMinLeaf = MinEntriesLeaf, oldMinNode = MinEntriesNode;
    try {
        MaxEntriesLeaf = reader.byte();
        MaxEntriesNode = reader.byte();
        MinEntriesLeaf = reader.byte();
        MinEntriesNode = reader.byte();
        // A tree that can hold nothing, or must keep more in a node than it
        // holds, would fail at its next split.
        if (MaxEntriesLeaf == 0 || MaxEntriesNode == 0 || MinEntriesLeaf > MaxEntriesLeaf ||
            MinEntriesNode > MaxEntriesNode)
            throw Vb::Error(InvalidFormatError, "R2Tree.Load", "Invalid file format");
        int leafDepth = -1;
        RootNode = LoadNode(reader, nullptr, nullptr, 0, leafDepth);
    } catch (...) {
        MaxEntriesLeaf = oldMaxLeaf;
        MaxEntriesNode = oldMaxNode;
        MinEntriesLeaf = oldMinLeaf;
        MinEntriesNode = oldMinNode;
        throw;
    }
}

std::unique_ptr<R2TreeNode> R2Tree::LoadNode(FileReader& in, R2TreeNode* parent, R2TreeEntry* parentEntry, int depth,
                                             int& leafDepth)
{
    if (depth > MaxDepth)
        throw Vb::Error(InvalidFormatError, "R2Tree.Load", "Invalid file format");
    auto n = std::make_unique<R2TreeNode>(this);
    n->ParentNode = parent;
    n->ParentEntry = parentEntry;

    const std::uint8_t count = in.byte();
    const bool leaf = in.int16() != 0;
    // The searches and the height read the tree as balanced: every leaf (an
    // empty node is one) lies at the depth of the first.
    if (leaf || count == 0) {
        if (leafDepth < 0)
            leafDepth = depth;
        else if (depth != leafDepth)
            throw Vb::Error(InvalidFormatError, "R2Tree.Load", "Invalid file format");
    }
    // A leaf entry takes its fields and its id; an inner entry its fields and
    // at least the header of its child's record.
    in.need(std::size_t(count) * (EntryFieldsSize + (leaf ? EntryIdSize : NodeHeaderSize)));
    for (std::uint8_t i = 0; i < count; ++i) {
        auto e = std::make_unique<R2TreeEntry>();
        e->ChildXMax = in.int32();
        e->ChildXMin = in.int32();
        e->ChildYMax = in.int32();
        e->ChildYMin = in.int32();
        e->Orientation = in.int16() != 0;
        R2TreeEntry* added = e.get();
        if (leaf) {
            e->EntryId = in.int32();
            n->AddEntry(std::move(e));
        } else {
            n->AddEntry(std::move(e));
            added->ChildNode = LoadNode(in, n.get(), added, depth + 1, leafDepth);
        }
    }
    return n;
}

void R2Tree::ExportNodes(const std::string& fileName)
{
    std::string text;
    exportNode(text, *RootNode);
    writeReplacing(fileName, text, "R2Tree.ExportNodes");
}

std::int32_t R2Tree::Height() const
{
    std::int32_t height = 0;
    for (const R2TreeNode* n = RootNode.get(); !n->IsLeaf(); n = n->Entries.front()->ChildNode.get())
        ++height;
    return height;
}

double R2Tree::SpaceUtilization() const
{
    return subtreeEntries(*RootNode) / subtreeCapacity(*RootNode, *this);
}

std::int32_t R2Tree::NodesCount() const
{
    return subtreeNodes(*RootNode);
}

double R2Tree::EntriesCount() const
{
    return subtreeLeafEntries(*RootNode);
}

std::int32_t R2Tree::MinX() const
{
    return RootNode->XMin;
}

std::int32_t R2Tree::MaxX() const
{
    return RootNode->XMax;
}

std::int32_t R2Tree::MinY() const
{
    return RootNode->YMin;
}

std::int32_t R2Tree::MaxY() const
{
    return RootNode->YMax;
}

std::int32_t R2Tree::Accesses() const
{
    return AccessCount;
}
