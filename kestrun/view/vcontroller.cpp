#include "view/vcontroller.h"

VController::VController(QObject *parent)
    : QObject(parent)
{
}

VController::~VController() = default;
