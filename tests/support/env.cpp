// Scoped environment variables for tests.
#include "support/env.h"

#include <cstdlib>

// The variable's value before the test is remembered here so that the destructor can put it back.
env_var::env_var(const char *name, const char *value) : name_(name) {
    const char *old = getenv(name);
    had_ = old != nullptr;
    // The text is copied at once, because a later setenv may overwrite the storage that getenv
    // returned.
    if (had_) saved_ = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Restores the value found at construction, or removes a variable that was absent then.
env_var::~env_var() {
    if (had_)
        setenv(name_.c_str(), saved_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}
