# The layers of src/ and what each may use, for the build (each layer's
# library links the libraries of the layers it may use) and for the check of
# the units' includes (check_layers.cmake). Files directly in src/ are the
# program's main, which may use every layer.
set(RODELAK_LAYERS acoustics formats platform menu cli)
set(RODELAK_LAYER_USES_acoustics "")
set(RODELAK_LAYER_USES_formats acoustics)
set(RODELAK_LAYER_USES_platform "")
set(RODELAK_LAYER_USES_menu platform)
set(RODELAK_LAYER_USES_cli acoustics formats platform menu)
