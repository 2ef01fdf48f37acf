#pragma once

// The one place that includes the Firebird client's C++ interface. Everything else in the
// project sees the banco classes only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <firebird/Interface.h>
#pragma GCC diagnostic pop

#include <string>

namespace banco::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// Turns an error status into a DatabaseError carrying the server's text, ISC code and SQLSTATE.
[[noreturn]] void throwStatus(Firebird::IStatus* status);

// Status wrapper for the generated interface: every call that fails throws DatabaseError.
class Status : public Firebird::BaseStatusWrapper<Status> {
  public:
    Status() : BaseStatusWrapper(master()->getStatus()) {}
    ~Status() { status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    static void checkException(Status* wrapper) {
        if (wrapper->dirty && (wrapper->getState() & Firebird::IStatus::STATE_ERRORS))
            throwStatus(wrapper->status);
    }
};

// Owns one interface pointer and releases (or disposes) it.
template <class T>
class Ref {
  public:
    Ref() = default;
    explicit Ref(T* pointer) : pointer_(pointer) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : pointer_(other.release()) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = other.release();
        }
        return *this;
    }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    T* release() {
        T* pointer = pointer_;
        pointer_ = nullptr;
        return pointer;
    }
    void reset(T* pointer = nullptr) {
        if (pointer_) {
            // Reference-counted interfaces are released; the few disposable ones are disposed.
            if constexpr (requires(T * p) { p->release(); }) {
                pointer_->release();
            } else {
                pointer_->dispose();
            }
        }
        pointer_ = pointer;
    }

  private:
    T* pointer_ = nullptr;
};

// A transaction: active from start() until commit() or rollback(); one still active when the
// object goes is rolled back (quietly: a destructor has no one to tell of a failure).
class Transaction {
  public:
    Transaction() = default;
    static Transaction start(Firebird::IAttachment* attachment, const std::string& parameters);
    ~Transaction() { rollbackQuietly(); }
    Transaction(Transaction&&) noexcept = default;
    Transaction& operator=(Transaction&& other) noexcept {
        if (this != &other) {
            rollbackQuietly();
            handle_ = std::move(other.handle_);
        }
        return *this;
    }

    Firebird::ITransaction* get() const { return handle_.get(); }
    explicit operator bool() const { return static_cast<bool>(handle_); }
    // Ends the transaction; a commit that fails leaves it active (for a rollback).
    void commit();
    // Ends the transaction whatever happens (an error is still thrown).
    void rollback();
    void rollbackQuietly() noexcept;

  private:
    Ref<Firebird::ITransaction> handle_;
};

// Transaction parameters for the shared descriptor's isolation, waiting on locks. A lock timeout
// (seconds, 0 for none) makes a statement that waits longer for a locked record fail with
// isc_lock_timeout instead of waiting on.
std::string transactionParameters(int isolation, bool waitOnLocks, int lockTimeoutSeconds = 0);

}  // namespace banco::fb
