// A settings module of another build: the filter must refuse it by its
// version before it asks for a store.

extern "C" __attribute__((visibility("default"))) const char *lexoria_settings_module_version()
{
    return "0.0.1";
}

extern "C" __attribute__((visibility("default"))) void *lexoria_open_settings_store()
{
    return nullptr;
}
