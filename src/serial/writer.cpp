#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/huge_pages.h"
#include "core/scratch_arena.h"
#include "serial/chunked_bytes.h"
#include "serial/node_index.h"
#include "serial/record_writer.h"
#include "serial/serial.h"

namespace vandrel {

namespace {

// A node on the path from the root: its child handles, the next one to
// follow, where its next link goes and where its links end, and whether
// its handles may be listed by another sum as well (a sum that shares its
// store of terms).
struct Frame {
    ChildView<const EnvPtr> kids;
    std::size_t next;
    std::size_t link;
    std::size_t links_end;
    bool shared_slots;
};
using Path = std::vector<Frame, ScratchAllocator<Frame>>;
// The links in stream order; they follow the last record.
using Links = std::vector<std::uint32_t, ScratchAllocator<std::uint32_t>>;

// The share of the tree that the walk has finished, counting the subtrees
// of a node's children as equal: for a train (a sum of pulses under a few
// wrappers) the share of its pulses written so far.
double share_done(const Path& path) {
    double done = 0.0;
    double share = 1.0;
    for (const Frame& f : path) {
        share /= static_cast<double>(f.kids.size());
        if (f.next > 1) done += share * static_cast<double>(f.next - 1);
    }
    return done;
}

// The links that the walk has given their node, of the slots made so far:
// a node on the path has slots for all its links from the start.
std::size_t links_filled(const Path& path, const Links& links) {
    std::size_t open = 0;
    for (const Frame& f : path) open += f.links_end - f.link;
    return links.size() - open;
}

// The stream's bytes so far, and where the next ones go. A stream is laid
// out in chunks first. One that the C library would serve from its heap
// (up to kHeapMost bytes) is copied into a sink of its exact length at the
// end, as a caller would make it: the heap then reuses the same warm pages
// from call to call. A longer one gets a mapping of its own, fresh memory
// every time; copying it (written out first, then into its final place)
// would double the pages to clear and the bytes to move. So once the
// stream passes kCheckAt bytes and is judged, from how far the walk has
// come, to be longer than kHeapMost, it moves into the sink and every
// later record and link is written in place. The sink is made as long as
// the whole stream is likely to be: growing it later moves it (the C
// library moves the pages of a block it maps on its own rather than
// copying them, but a move breaks up huge pages), and room never written
// costs no memory. The sink's owner cuts it to the stream at the end.
class SinkCursor {
public:
    SinkCursor(StreamSink& sink, const Path& path, const Links& links)
        : sink_(sink), path_(path), links_(links) {}

    // n bytes at the end, for the caller to fill.
    char* take(std::size_t n) {
        if (!data_) {
            if (n <= check_at_ - chunks_.size() || !move_to_sink(n)) return chunks_.take(n);
        } else if (n > capacity_ - size_) {
            grow(n);
        }
        char* at = data_ + size_;
        size_ += n;
        return at;
    }

    // Puts the stream at the front of the sink with room for `tail` more
    // bytes after it, which the caller fills from where it keeps them, and
    // returns where the stream starts.
    char* finish(std::size_t tail) {
        if (data_) {
            take(tail);
        } else {
            const std::size_t written = chunks_.size();
            grow(written + tail);
            chunks_.copy_to(data_);
            chunks_.clear();
            size_ = written + tail;
        }
        return data_;
    }

    std::size_t size() const { return data_ ? size_ : chunks_.size(); }

private:
    // The most a C library serves from its heap: glibc's largest threshold
    // for mapping a block on its own, on 64-bit systems.
    static constexpr std::size_t kHeapMost = std::size_t(32) << 20;
    static constexpr std::size_t kCheckAt = detail::kAdviseAtLeast;
    // A guess never asks for more than this many times what is written.
    static constexpr std::size_t kMostGuessed = 64;

    // Moves the stream into the sink, unless it is judged to fit the heap
    // and does: then false, and the question waits until kHeapMost.
    bool move_to_sink(std::size_t n) {
        const std::size_t written = chunks_.size();
        const std::size_t need = written + n;
        // Records so far and their links, over the share of the walk done.
        const double done = std::max(share_done(path_), 1.0 / kMostGuessed);
        const double whole = static_cast<double>(written + 4 * links_filled(path_, links_)) / done;
        if (need <= kHeapMost && whole <= static_cast<double>(kHeapMost)) {
            check_at_ = kHeapMost;
            return false;
        }
        const auto guess = static_cast<std::size_t>(std::min(whole * 1.125, double(kMostGuessed) * written));
        data_ = guess > need ? sink_.grow_if_possible(guess) : nullptr;
        if (data_) {
            capacity_ = guess;
            detail::advise_huge_pages(data_, capacity_);
        } else {
            grow(need);
        }
        chunks_.copy_to(data_);
        size_ = written;
        chunks_.clear();
        return true;
    }

    // Makes room for n more bytes after size_.
    void grow(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / 2 - size_) throw std::bad_alloc();
        const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
        data_ = sink_.grow(capacity);
        capacity_ = capacity;
        detail::advise_huge_pages(data_, capacity_);
    }

    StreamSink& sink_;
    const Path& path_;
    const Links& links_;
    ChunkedBytes chunks_;
    std::size_t check_at_ = kCheckAt;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace

// Where the writing steps say "map p to the current length of the node list,
// call p's serialize() and append the NodeRecord to the list", this writer
// keeps no NodeRecord and maps only the nodes that several links may reach:
// each record goes straight into the output (the same bytes as serialize()),
// and each link gets its node's index as the walk first meets it. The
// numbering is that of a map of every node's address: depth-first pre-order,
// first visit wins.
std::size_t write_stream(const AbstractEnvelope& root, StreamSink& sink) {
    // The tables of the call going back do not trim the heap: they are its
    // passing state, and a trim would also hand back free heap pages that
    // the output of the next call reuses.
    const detail::HeapTrimPause pause;
    std::uint64_t nodes = 0;
    Links links;
    NodeIndex shared;
    Path path;
    SinkCursor out(sink, path, links);
    out.take(sizeof(std::uint64_t));  // the node count, known at the end

    // Numbers the node, writes its record, and makes room for its links,
    // which follow those of every node numbered before it.
    const auto enter = [&](const AbstractEnvelope& n) {
        if (nodes >= 0xFFFFFFFEull)
            throw std::runtime_error("Serialization might fail. Check the defined type of SVIT.");
        const auto index = static_cast<std::uint32_t>(nodes++);
        const ChildView<const EnvPtr> kids = record_writer::put_node(n, out);
        std::size_t bound = 0;
        for (const EnvPtr& c : kids) bound += c != nullptr;
        if (bound) {
            const bool shared_slots =
                n.type() == EnvelopeType::EnvSum &&
                !static_cast<const EnvSum&>(n).children.sole_holder();
            path.push_back({kids, 0, links.size(), links.size() + bound, shared_slots});
            links.resize(links.size() + bound);
        }
        return index;
    };

    shared.insert(&root, enter(root));
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next == top.kids.size()) {
            path.pop_back();
            continue;
        }
        const AbstractEnvelope* c = top.kids[top.next++].get();
        if (!c) continue;
        const std::size_t link = top.link++;
        // A node that one handle alone holds, in a slot that no other sum
        // lists, is reached through this link only: it needs no map entry.
        if (top.shared_slots || c->use_count() != 1) {
            std::uint32_t index = shared.find(c);
            if (index == NodeIndex::kAbsent) {
                index = enter(*c);
                shared.insert(c, index);
            }
            links[link] = index;
        } else {
            links[link] = enter(*c);
        }
    }

    const std::size_t records = out.size();
    char* const stream = out.finish(4 * links.size());
    if (!links.empty()) std::memcpy(stream + records, links.data(), 4 * links.size());
    std::memcpy(stream, &nodes, sizeof nodes);
    return out.size();
}

std::string serialization(const AbstractEnvelope& env) {
    struct StringSink final : StreamSink {
        std::string bytes;
        char* grow(std::size_t n) override {
            bytes.resize(n);
            return bytes.data();
        }
        char* grow_if_possible(std::size_t n) noexcept override {
            try {
                return grow(n);
            } catch (...) {
                return nullptr;
            }
        }
    } sink;
    sink.bytes.resize(write_stream(env, sink));
    return std::move(sink.bytes);
}

}  // namespace vandrel
