#pragma once

#include "view/vcontroller.h"

#include <memory>

// The route names a controller class in one place only: it makes a proxy of the class
// and asks it for a controller.
class VControllerFactoryBase
{
public:
    virtual ~VControllerFactoryBase() = default;
    // A new controller with no parent; the caller owns it.
    virtual VController *create() = 0;
};

// Constructs a T with no parent.
template <class T>
class VControllerFactory
{
public:
    T *create() { return new T(nullptr); }
};

template <class T>
class VControllerFactoryProxy : public VControllerFactoryBase
{
public:
    VController *create() override
    {
        const auto factory = std::make_shared<VControllerFactory<T>>();
        return factory->create();
    }
};
