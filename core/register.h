// Registers the core toolkit's component types with the engine registry.
#pragma once

void RegisterCoreTypes();
