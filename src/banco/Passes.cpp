/*
 * Builds the pieces of looping blocks: the sizes they are rounded to, the IF tree that picks a
 * pass, the value that gives the order of the loops, and the messages of unused passes. SameValues
 * compares the bytes that boundValue cuts from bound messages, so it relies on bindParameters
 * zeroing what a value does not fill. PassOrder and NullMessages own the bytes they hand out.
 */
#include "banco/Passes.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "banco/FbApi.h"

namespace banco::detail {

namespace {

// The character set of bytes as they are.
constexpr unsigned kOctets = 1;

}  // namespace

std::size_t roomFor(std::size_t passes) {
    // Up to 4 the room is exact; above, it is a power of two or one and a half times it: 5 gives
    // 6, 7 gives 8, 9 gives 12 and 13 gives 16.
    if (passes <= 4) return passes;
    for (std::size_t room = 4;; room *= 2) {
        if (passes <= room) return room;
        if (passes <= room + room / 2) return room + room / 2;
    }
}

// The range must hold at least one pass, as an empty one would never reach the leaf. For [0, 3)
// the first test is "< 1": pass 0 on one side, then "< 2" parts 1 from 2.
void choosePass(std::string& body, const std::string& counter, std::size_t first, std::size_t last,
                const std::function<std::string(std::size_t)>& leaf) {
    if (last - first == 1) {
        body += leaf(first);
        return;
    }
    const std::size_t middle = first + (last - first) / 2;
    body += "IF (" + counter + " < " + std::to_string(middle) + ") THEN BEGIN\n";
    choosePass(body, counter, first, middle, leaf);
    body += "END ELSE BEGIN\n";
    choosePass(body, counter, middle, last, leaf);
    body += "END\n";
}

std::string passOrderType(std::size_t passes) {
    return "VARCHAR(" + std::to_string(passes) + ") CHARACTER SET OCTETS";
}

// The part points into message_, which the next call overwrites, so it must be used before then.
MessagePart PassOrder::part(const std::vector<unsigned char>& passes) {
    auto& layout = layouts_[passes.size()];
    if (!layout) {
        fb::Status status;
        fb::Ref<Firebird::IMetadataBuilder> builder(fb::master()->getMetadataBuilder(&status, 1));
        builder->setType(&status, 0, SQL_VARYING + 1);
        builder->setLength(&status, 0, static_cast<unsigned>(passes.size()));
        builder->setCharSet(&status, 0, kOctets);
        layout = std::make_unique<InputLayout>();
        layout->metadata.reset(builder->getMetadata(&status));
        layout->length = layout->metadata->getMessageLength(&status);
        layout->offsets.push_back(layout->metadata->getOffset(&status, 0));
        layout->nullOffsets.push_back(layout->metadata->getNullOffset(&status, 0));
        layout->sizes.push_back(static_cast<unsigned>(passes.size()) + 2);
    }
    message_.assign(layout->length, 0);
    const auto length = static_cast<std::uint16_t>(passes.size());
    std::memcpy(message_.data() + layout->offsets[0], &length, sizeof length);
    std::memcpy(message_.data() + layout->offsets[0] + sizeof length, passes.data(), passes.size());
    return {layout.get(), message_.data()};
}

void SameValues::add(const std::vector<std::string>& values, const std::vector<std::string>& types) {
    // The first pass tells groups apart by type and value; later ones keep them apart and split
    // them by value.
    const bool firstPass = first_.empty();
    std::map<std::pair<std::size_t, std::string>, std::size_t> groups;
    std::vector<std::size_t> groupOf(values.size()), first;
    for (std::size_t j = 0; j < values.size(); ++j) {
        // With the earlier group in the key, groups can split but never join. Values A, A, B give
        // groups 0, 0, 1; a second pass C, D, D gives 0, 1, 2, as the last two were already apart.
        std::pair<std::size_t, std::string> key{firstPass ? 0 : groupOf_[j],
                                                firstPass ? types[j] + '\0' + values[j] : values[j]};
        const auto [found, isNew] = groups.emplace(std::move(key), first.size());
        if (isNew) first.push_back(j);
        groupOf[j] = found->second;
    }
    groupOf_ = std::move(groupOf);
    first_ = std::move(first);
}

std::string boundValue(const InputLayout& layout, unsigned field, const unsigned char* message) {
    // The flag goes first, so a null differs from a zero or an empty text whose bytes are equal.
    std::string value(reinterpret_cast<const char*>(message + layout.nullOffsets[field]), sizeof(short));
    value.append(reinterpret_cast<const char*>(message + layout.offsets[field]), layout.sizes[field]);
    return value;
}

const unsigned char* NullMessages::of(const InputLayout& layout) {
    // Keyed by the layout's address, so clear() must come before a layout is destroyed and its
    // address used again.
    auto [found, isNew] = messages_.try_emplace(&layout, layout.length, 0);
    auto& message = found->second;
    if (!isNew) return message.data();
    const short null = -1;
    for (const unsigned offset : layout.nullOffsets) std::memcpy(message.data() + offset, &null, sizeof null);
    return message.data();
}

}  // namespace banco::detail
