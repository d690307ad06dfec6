#pragma once

#include <QString>

#include <initializer_list>

namespace mf {

// A system library opened at run time, so the program starts and every other
// format works where it is not installed. Names are sonames of the ABI the
// program was built against; symbols resolve to that ABI's declarations.
class SharedLibrary {
public:
    // Tries each soname in turn; the handle stays open for the program's life.
    explicit SharedLibrary(std::initializer_list<const char*> sonames);
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isLoaded() const { return handle_ != nullptr; }
    // The address of a symbol, or null (and the library counts as unusable).
    void* symbol(const char* name);
    // Every symbol asked for was found.
    bool complete() const { return handle_ && !missingSymbol_; }

    // Resolves a function into a pointer of its own type.
    template <typename F> bool resolve(F*& function, const char* name)
    {
        function = reinterpret_cast<F*>(symbol(name));
        return function != nullptr;
    }

private:
    void* handle_ = nullptr;
    bool missingSymbol_ = false;
};

} // namespace mf
