// The claim of a level's load (resources/level/parts.hpp).
#include "resources/level.hpp"

#include "resources/level/parts.hpp"

namespace levelParts {

LoadClaim::LoadClaim(Level* level, Kind kind, const char* message) noexcept : level_(level) {
    Level::Native& native = level->native;
    bool mine = isLoading(level) && native.loader.isCalling();
    if (kind == whole && mine && native.handingOver) {
        native.handingOver = false; // once: a load nested in that call is refused
        granted_ = true;
        return;
    }
    if (kind == step && mine) {
        granted_ = true;
        return;
    }
    if (isLoading(level)) {
        PyErr_SetString(PyExc_RuntimeError, message);
        return;
    }
    native.loading = true;
    native.loader = forks::Thread::calling();
    native.handingOver = false; // (a loader that a fork left behind may have left it set)
    owner_ = granted_ = true;
}

LoadClaim::~LoadClaim() {
    if (!owner_) return;
    level_->native.loading = false;
    level_->native.handingOver = false;
}

HandOver::HandOver(Level* level) noexcept : level_(level) {
    level_->native.handingOver = true;
}

HandOver::~HandOver() {
    level_->native.handingOver = false;
}

bool isLoading(const Level* level) {
    return level->native.loading && level->native.loader.runs();
}

bool loadedElsewhere(const Level* level) {
    return isLoading(level) && !level->native.loader.isCalling();
}

bool notLoadedElsewhere(const Level* level, const char* message) {
    if (!loadedElsewhere(level)) return true;
    PyErr_SetString(PyExc_RuntimeError, message);
    return false;
}

} // namespace levelParts
