// Environment variables set for the length of a scope: a test that needs its own HOME, SHELL
// or PAGER leaves the one it found behind it, however it ends.
#pragma once
#include <string>

struct env_var {
    // Sets the variable to value, or removes it when value is null.
    env_var(const char *name, const char *value);
    ~env_var();
    env_var(const env_var &) = delete;
    env_var &operator=(const env_var &) = delete;

  private:
    std::string name_;
    std::string saved_;
    bool had_;
};
