#pragma once

#include <cstdint>

// Base of every resource table. The context keeps its tables behind this interface so that a
// script-supplied id can be deleted without knowing its kind at compile time.
class Factory
{
public:
    virtual ~Factory() = default;

    // Creates a default-constructed resource and returns its id; 0 when nothing was created.
    virtual uint32_t Create()
    {
        return 0;
    }

    // Destroys the resource with this id; unknown ids are ignored.
    virtual void Delete(uint32_t id) {}
};
