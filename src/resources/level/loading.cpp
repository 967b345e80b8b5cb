// The claim of a level's load (resources/level/parts.hpp).
#include "resources/level.hpp"

#include "resources/level/parts.hpp"

namespace levelParts {

namespace {

bool claimedHere(const Level* level) {
    return isLoading(level) && level->native.loader.isCalling();
}

// True where no claim holds; RuntimeError naming `method` otherwise.
bool notLoading(const Level* level, const char* method) {
    if (!isLoading(level)) return true;
    if (claimedHere(level))
        PyErr_Format(PyExc_RuntimeError, "%s() cannot start while this level is loading", method);
    else
        PyErr_Format(PyExc_RuntimeError, "%s() cannot start while another thread loads this level",
                     method);
    return false;
}

} // namespace

bool isLoading(const Level* level) {
    return level->native.loader.runs();
}

LoadClaim::LoadClaim(Level* level, Kind kind, const char* message) noexcept : level_(level) {
    Level::Native& native = level->native;
    // On the loading thread, a step goes on under the claim, and a file's load only where
    // nothing of the level's loading runs: after the load before it has ended.
    if (claimedHere(level) && (kind == step || (kind == file && native.loadSteps == 0))) {
        ++native.loadSteps;
        granted_ = true;
        return;
    }
    if (isLoading(level)) {
        PyErr_SetString(PyExc_RuntimeError, message);
        return;
    }
    native.loader = forks::Thread::calling();
    native.loadSteps = 1;
    ++native.loads;
    owner_ = granted_ = true;
}

LoadClaim::~LoadClaim() {
    Level::Native& native = level_->native;
    if (owner_) {
        native.loader = forks::Thread();
        native.loadSteps = 0;
    } else if (granted_) {
        --native.loadSteps;
    }
}

LoadsInTurn::LoadsInTurn(Level* level) noexcept : level_(level) {
    --level_->native.loadSteps;
}

LoadsInTurn::~LoadsInTurn() {
    ++level_->native.loadSteps;
}

NoLoadMeanwhile::NoLoadMeanwhile(const Level* level, const char* method) noexcept
    : level_(level), method_(method), loads_(level->native.loads),
      refused_(!notLoading(level, method)) {}

bool NoLoadMeanwhile::stillSo() const {
    if (!notLoading(level_, method_)) return false;
    if (level_->native.loads == loads_) return true;
    PyErr_Format(PyExc_RuntimeError,
                 "%s() cannot finish: this level was loaded while its entities were converted",
                 method_);
    return false;
}

bool NoLoadMeanwhile::heldSoFar() const noexcept {
    return !isLoading(level_) && level_->native.loads == loads_;
}

} // namespace levelParts
