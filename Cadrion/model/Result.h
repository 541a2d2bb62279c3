#pragma once

#include <optional>
#include <utility>

namespace brisma {

// The outcome of an operation that can fail: a value, or a failure of the layer's own kind (which carries
// its sentence). Each layer names its own: EngineResult, UpdateResult.
template <class T, class Failure> struct Result {
    std::optional<T> value;
    Failure failure;

    Result() = default;
    Result(T v) : value(std::move(v)) {}
    Result(Failure f) : failure(std::move(f)) {}
    bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
};

} // namespace brisma
