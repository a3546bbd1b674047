#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

namespace zormina {

// An error that the action cannot recover from: a database or conversion error. It unwinds to the
// event boundary, which shows the default error box with its message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, int code = 0);
    QString message() const { return message_; }
    int code() const { return code_; }

private:
    QString message_;
    int code_;
};

// An error that trying again cannot mend: a value the column cannot hold, a row that is gone. The
// retry questions are not asked for it; it goes to the default error box.
class FinalError : public DbError {
public:
    using DbError::DbError;
};

// A row that another workstation removed meanwhile: the write that found it gone cannot be made.
class RowGoneError : public FinalError {
public:
    using FinalError::FinalError;
};

// A statement refused for the account's rights: the message says what the account may not do and
// whom to ask. Never asked again.
class RightsError : public FinalError {
public:
    using FinalError::FinalError;
};

// The user gave up an operation (or a handler cancelled it): the action stops silently.
class AbortError : public std::exception {
public:
    const char* what() const noexcept override { return "abort"; }
};

// A unit given up earlier while no server could tell whether it was stored turned out stored, when
// the next unit was about to begin: that next unit is refused once, as it may be the same store
// made again. No caller may take it for a refusal of the rows and store them some other way.
class StoredAfterAllError : public FinalError {
public:
    using FinalError::FinalError;
};

// The user gave up a unit of work whose COMMIT was sent but whose answer was lost, while no server
// could tell whether it was stored: it may have been. The action stops as for AbortError, and the
// event boundary tells the user so (message()).
class OutcomeUnknownError : public AbortError {
public:
    static QString message();
};

// Runs fn; an AbortError ends it silently, any other error is shown in the default error box.
// Returns false when fn did not run to its end.
bool runGuarded(const std::function<void()>& fn);

// Wraps a handler so that it can be connected to a signal: the event boundary of every action.
template <typename F>
auto guarded(F fn) {
    return [fn = std::move(fn)](auto&&... args) { runGuarded([&] { fn(args...); }); };
}

}  // namespace zormina
