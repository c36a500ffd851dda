// The extension library's first source; the extension's modules are added beside it.
