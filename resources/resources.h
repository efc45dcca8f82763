// The program's resources: menus, accelerators, dialogs, strings and the icon.
#pragma once
#include "platform/resource.h"
#include "resources/ids.h"

extern const ResourceSet orvandaleResources;
