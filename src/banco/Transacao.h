#pragma once

#include <cstdint>

namespace banco {

enum class Isolamento { ReadCommitted, RepeatableRead, DirtyRead, Custom };

// The shared transaction descriptor: every routine that opens a transaction uses it.
struct TTransactionDesc {
    std::uint32_t TransactionID = 0;
    std::uint32_t GlobalID = 0;
    Isolamento IsolationLevel = Isolamento::ReadCommitted;
    std::uint32_t CustomIsolation = 0;
};

}  // namespace banco
