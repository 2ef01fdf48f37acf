#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace banco {

// Any failure of the database or the client library. The message is the server's own text;
// the first ISC error code and the SQLSTATE are kept for callers that need to tell errors apart.
class DatabaseError : public std::runtime_error {
  public:
    explicit DatabaseError(const std::string& message, std::vector<long> iscCodes = {},
                           std::string sqlState = {})
        : std::runtime_error(message), iscCodes_(std::move(iscCodes)), sqlState_(std::move(sqlState)) {}

    // The first ISC code of the status (0 when there is none) and whether any line carries `code`.
    long iscCode() const { return iscCodes_.empty() ? 0 : iscCodes_.front(); }
    bool hasCode(long code) const {
        for (long item : iscCodes_)
            if (item == code) return true;
        return false;
    }
    const std::vector<long>& iscCodes() const { return iscCodes_; }
    const std::string& sqlState() const { return sqlState_; }

  private:
    std::vector<long> iscCodes_;
    std::string sqlState_;
};

// Settings that cannot be used (a password file others can read, a missing setting...).
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace banco
