#pragma once

// Small singleton helpers. Neither locks: every caller in the system runs under the host entry
// mutex.
namespace ustl
{

// Built on first use, destroyed at process exit (a function-local static, so the first call
// constructs it exactly once even from two threads).
template <class T>
class static_singleton
{
public:
    static T& getInstance()
    {
        static T s_Instance;
        return s_Instance;
    }

    static_singleton(static_singleton const&) = delete;
    static_singleton& operator=(static_singleton const&) = delete;

protected:
    static_singleton() = default;
    ~static_singleton() = default;
};

// Built on first use, destroyed when the owner says so; getInstance() after releaseInstance()
// builds a fresh one.
template <class T>
class dynamic_singleton
{
public:
    static T& getInstance()
    {
        if (!s_Instance)
            s_Instance = new T();
        return *s_Instance;
    }

    static bool hasInstance()
    {
        return s_Instance != nullptr;
    }

    static void releaseInstance()
    {
        T* instance = s_Instance;
        s_Instance = nullptr;
        delete instance;
    }

    dynamic_singleton(dynamic_singleton const&) = delete;
    dynamic_singleton& operator=(dynamic_singleton const&) = delete;

protected:
    dynamic_singleton() = default;
    ~dynamic_singleton() = default;

private:
    static inline T* s_Instance = nullptr;
};

} // namespace ustl
