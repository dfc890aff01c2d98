#pragma once

// Registers the launcher's QML types in the module "com.ui" 1.0 and the meta types that
// QML and queued calls need. Call once at start-up, before the first QML page loads.
// Registration is explicit on purpose: static initialisers in an object or static
// library are dropped when nothing refers to them. Types of other parts of the UI are
// registered here as well, so that start-up and the UI tests make the same one call.
void registerUiTypes();
