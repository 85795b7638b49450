#pragma once

// The records of one file live in blocks that grow as the file goes on, each
// record handed out as a pointer that shares its block: a million points cost
// a million records, not a million allocations with their bookkeeping.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

// On, every record is made on its own (std::make_shared, cleared first): the
// plain way the benchmarks and the tests hold the blocks to; the program
// never turns it on.
inline bool g_plainRecordBlocks = false;

template <class Record>
class RecordBlocks {
public:
    // A new record, made by its own initialisers, and the pointer to it that
    // the tracks keep.
    std::shared_ptr<Record> make()
    {
        if (g_plainRecordBlocks) [[unlikely]]
            return std::make_shared<Record>();
        if (left_ == 0)
            newBlock();
        --left_;
        return std::shared_ptr<Record>(block_, block_->make());
    }

private:
    // Room for a number of records, each made in its place when it is needed
    // and never moved. A record is made by its own initialisers alone, not
    // cleared to zero beforehand: clearing the bytes first costs more than all
    // the rest of making it.
    class Block {
    public:
        explicit Block(std::size_t size) : slots_(new Slot[size]) {}
        ~Block()
        {
            for (std::size_t i = 0; i < used_; ++i)
                std::destroy_at(std::launder(reinterpret_cast<Record*>(slots_[i].bytes)));
        }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        Record* make() { return ::new (slots_[used_++].bytes) Record; }

    private:
        struct Slot {
            alignas(Record) unsigned char bytes[sizeof(Record)];
        };
        std::unique_ptr<Slot[]> slots_;
        std::size_t used_ = 0;
    };

    [[gnu::noinline]] void newBlock()
    {
        size_ = std::min<std::size_t>(size_ == 0 ? 16 : size_ * 2, 1024);
        block_ = std::make_shared<Block>(size_);
        left_ = size_;
    }

    std::shared_ptr<Block> block_;
    std::size_t size_ = 0;
    std::size_t left_ = 0; // records the block still has room for
};
