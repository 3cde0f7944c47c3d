// libui_engine.so when the engine's parts are shared libraries of their own: it holds nothing but
// their names.
