#ifndef MODULERESOURCEICONS_H
#define MODULERESOURCEICONS_H

// Registers the device's shared icon set (":/module_icons/ModuleIcons/..." and
// ":/Navigation/NavigationIcons/..."). The resource compiler generates it from
// icons/module_resource_icons.qrc into this library.
int qInitResources_module_resource_icons();

#endif // MODULERESOURCEICONS_H
