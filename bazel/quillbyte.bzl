"""Quillbyte for Bazel: files linked into C and C++ programs as data.

    load("@quillbyte//bazel:quillbyte.bzl", "quillbyte_embed", "quillbyte_resources")

    quillbyte_embed(name = "logo", src = "logo.png", align = 16)
    quillbyte_resources(name = "assets", srcs = glob(["assets/**"]), strip_prefix = "assets")

    cc_binary(name = "app", srcs = ["main.c"], deps = [":logo", ":assets"])

Each macro gives a cc_library holding one object module and its header. The
program that writes them is built from source for the execution platform;
the object's format and machine follow the target platform's @platforms//os
and @platforms//cpu constraints, or `target` names a Quillbyte target
outright. Every action names exactly the files it reads, so sandboxed,
remotely executed and remotely cached runs see and key on the same inputs.
"""

# The program, built for the machine that runs the actions.
_TOOL = attr.label(
    default = Label("//:quillbyte"),
    executable = True,
    cfg = "exec",
)

# Which Quillbyte target a platform means, by its @platforms//os and
# @platforms//cpu constraint values (None: any). Only values that every
# release of @platforms defines appear here; other targets are reached with
# `target = ...`.
_PLATFORMS = {
    "linux_x86_64": ("linux", "x86_64", "x86_64-linux"),
    "linux_x86_32": ("linux", "x86_32", "i386-linux"),
    "linux_aarch64": ("linux", "aarch64", "aarch64-linux"),
    "linux_armv7": ("linux", "armv7", "arm-linux"),
    "linux_s390x": ("linux", "s390x", "s390x-linux"),
    "windows_x86_64": ("windows", "x86_64", "x86_64-windows"),
    "windows_x86_32": ("windows", "x86_32", "i386-windows"),
    "windows_aarch64": ("windows", "aarch64", "aarch64-windows"),
    "macos_x86_64": ("macos", "x86_64", "x86_64-macos"),
    "macos_aarch64": ("macos", "aarch64", "aarch64-macos"),
    "none_armv7": ("none", "armv7", "arm-none-eabi"),
    "none_armv6-m": ("none", "armv6-m", "arm-none-eabi"),
    "wasm32": (None, "wasm32", "wasm32"),
}

def _constraints(os, cpu):
    values = ["@platforms//cpu:" + cpu]
    if os:
        values.insert(0, "@platforms//os:" + os)
    return values

def quillbyte_platform_settings():
    """The config_settings the rules select on, and a platform of each (for
    --platforms); called once, in @quillbyte//bazel."""
    for setting, (os, cpu, _) in _PLATFORMS.items():
        native.config_setting(
            name = setting,
            constraint_values = _constraints(os, cpu),
            visibility = ["//visibility:public"],
        )
        native.platform(
            name = setting + "_platform",
            constraint_values = _constraints(os or "none", cpu),
            visibility = ["//visibility:public"],
        )

def _target_for_platform():
    return select(
        {str(Label("//bazel:" + setting)): target for setting, (_, _, target) in _PLATFORMS.items()},
        no_match_error = "Quillbyte writes no objects for this target platform by its " +
                         "@platforms//os and @platforms//cpu constraints; give target = " +
                         "\"<quillbyte target>\" (quillbyte --list-targets names them)",
    )

_C_NAME_BYTES = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"

# The C-name rule of the program's derived labels: every byte that is not an
# ASCII letter, digit or '_' becomes '_', a leading digit gets a '_' before it.
def _c_name(text):
    name = ""
    for i in range(len(text)):
        c = text[i]
        name += c if c in _C_NAME_BYTES else "_"
    if name and name[0].isdigit():
        name = "_" + name
    if name == "main":
        name += "_"
    return name

def _file_name(src):
    """The file name a label ends in: "//a:img/logo.png" -> "logo.png"."""
    return src.rpartition(":")[2].rpartition("/")[2]

def _common_options(ctx):
    target = ctx.attr.target
    options = ["-q", "--no-sync", "-t", target]
    if ctx.attr.align:
        options += ["-a", str(ctx.attr.align)]
    if ctx.attr.zero_terminate:
        options.append("-z")
    if target == "i386-windows":
        # Data has no exception handlers: saying so lets every linker take it.
        options.append("--safeseh")
    if ctx.attr.float_abi:
        options += ["--float-abi", ctx.attr.float_abi]
    return options

_COMMON_ATTRS = {
    "target": attr.string(mandatory = True),
    "align": attr.int(default = 0),
    "zero_terminate": attr.bool(default = False),
    "float_abi": attr.string(values = ["", "soft", "hard", "single"], default = ""),
    "object": attr.output(mandatory = True),
    "header": attr.output(mandatory = True),
    "_quillbyte": _TOOL,
}

def _embed_impl(ctx):
    options = _common_options(ctx)
    options += ["--visibility", ctx.attr.symbol_visibility]
    if not ctx.attr.writable:
        options.append("-r")
    if ctx.attr.end_symbol:
        options.append("-e")
    # The build needs only the object and the C header: no MASM include,
    # whichever target would write one by default.
    options.append("--no-include")
    args = ctx.actions.args()
    args.add_all(options)
    args.add("-l", ctx.attr.label)
    args.add("-m", ctx.outputs.object)
    args.add("-H", ctx.outputs.header)
    args.add(ctx.file.src)
    ctx.actions.run(
        executable = ctx.executable._quillbyte,
        arguments = [args],
        inputs = [ctx.file.src],
        outputs = [ctx.outputs.object, ctx.outputs.header],
        mnemonic = "QuillbyteEmbed",
        progress_message = "Embedding %s (%s)" % (ctx.file.src.short_path, ctx.attr.target),
    )

_quillbyte_embed_files = rule(
    implementation = _embed_impl,
    attrs = dict(_COMMON_ATTRS, **{
        "src": attr.label(mandatory = True, allow_single_file = True),
        "label": attr.string(mandatory = True),
        "writable": attr.bool(default = False),
        "end_symbol": attr.bool(default = False),
        "symbol_visibility": attr.string(values = ["hidden", "default"], default = "hidden"),
    }),
)

def _stored_path(ctx, src):
    """Where a file of srcs is stored in the bundle: its path in its package
    (or, for a file of another package, its path in the workspace), less
    strip_prefix, under prefix."""
    path = src.short_path
    if path.startswith("../"):
        # A file of another repository: ../<repository>/<path>.
        path = path.split("/", 2)[2]
    package = ctx.label.package
    if src.owner and src.owner.workspace_root == ctx.label.workspace_root and package and \
       path.startswith(package + "/"):
        path = path[len(package) + 1:]
    strip = ctx.attr.strip_prefix.strip("/")
    if strip:
        if not path.startswith(strip + "/"):
            fail("quillbyte_resources(%s): '%s' is not below strip_prefix '%s'" %
                 (ctx.attr.bundle, path, strip))
        path = path[len(strip) + 1:]
    prefix = ctx.attr.prefix.strip("/")
    if prefix:
        path = prefix + "/" + path
    return path

def _bundle_impl(ctx):
    options = _common_options(ctx)
    options += ["--bundle", ctx.attr.bundle, "-r"]
    for pattern in ctx.attr.exclude:
        options += ["--exclude", pattern]
    args = ctx.actions.args()
    args.add_all(options)
    args.add("-m", ctx.outputs.object)
    args.add("-H", ctx.outputs.header)

    # Each file is named by itself: a source folder walked would be held only
    # in part by a sandbox or a remote machine (a folder a rule makes is
    # declared whole). The paths go through a response file, so that a large
    # bundle is no long command line.
    stored_files = {}
    for src in ctx.files.srcs:
        stored = _stored_path(ctx, src)
        if stored in stored_files:
            fail("quillbyte_resources(%s): '%s' and '%s' would both be stored as '%s'" %
                 (ctx.attr.bundle, stored_files[stored].short_path, src.short_path, stored))
        stored_files[stored] = src
    paths = ctx.actions.args()
    paths.set_param_file_format("multiline")
    for stored in sorted(stored_files):
        src = stored_files[stored]
        if src.is_directory:
            # A folder another rule makes: the program stores what is in it
            # under its own path.
            paths.add("--prefix=" + stored)
            paths.add(src.path)
        else:
            paths.add("--prefix=" + stored.rpartition("/")[0])
            paths.add(src)
    files = [stored_files[stored] for stored in sorted(stored_files)]
    paths.use_param_file("@%s", use_always = True)
    ctx.actions.run(
        executable = ctx.executable._quillbyte,
        arguments = [args, paths],
        inputs = files,
        outputs = [ctx.outputs.object, ctx.outputs.header],
        mnemonic = "QuillbyteBundle",
        progress_message = "Bundling %d files as %s (%s)" % (len(files), ctx.attr.bundle, ctx.attr.target),
    )

_quillbyte_bundle = rule(
    implementation = _bundle_impl,
    attrs = dict(_COMMON_ATTRS, **{
        "srcs": attr.label_list(allow_files = True, mandatory = True),
        "bundle": attr.string(mandatory = True),
        "strip_prefix": attr.string(default = ""),
        "prefix": attr.string(default = ""),
        "exclude": attr.string_list(default = []),
    }),
)

def _library(name, object, header, out_dir, kwargs):
    native.cc_library(
        name = name,
        srcs = [object],
        hdrs = [header],
        # Users include the header by its own name, as with the CMake package.
        strip_include_prefix = out_dir,
        **kwargs
    )

def quillbyte_embed(
        name,
        src,
        label = None,
        align = 0,
        writable = False,
        zero_terminate = False,
        end_symbol = False,
        symbol_visibility = "hidden",
        float_abi = "",
        target = None,
        **kwargs):
    """A cc_library holding one file as data.

    The data is the symbol `label` (by default the file's name made a C name:
    logo.png -> logo_png), declared with `label`_size by the header
    "`label`.h". It is read-only and hidden from other modules unless asked
    otherwise.

    Args:
      name: the cc_library.
      src: the file (a source or a generated file).
      label: the data's symbol.
      align: the data's alignment in bytes (0: the program's default).
      writable: data in a writable section.
      zero_terminate: one zero byte after the data, not counted.
      end_symbol: also define `label`_end, one past the last byte.
      symbol_visibility: "hidden" or "default".
      float_abi: ARM and RISC-V: "soft", "hard" or "single" (RISC-V); "" for
        the target's default.
      target: a Quillbyte target; by default the target platform's.
      **kwargs: passed on to the cc_library (visibility, tags, ...).
    """
    if label == None:
        label = _c_name(_file_name(str(src)))
    out_dir = "_quillbyte/" + name
    object = "%s/%s.o" % (out_dir, label)
    header = "%s/%s.h" % (out_dir, label)
    _quillbyte_embed_files(
        name = name + "_data",
        src = src,
        label = label,
        align = align,
        writable = writable,
        zero_terminate = zero_terminate,
        end_symbol = end_symbol,
        symbol_visibility = symbol_visibility,
        float_abi = float_abi,
        target = target or _target_for_platform(),
        object = object,
        header = header,
        visibility = ["//visibility:private"],
        tags = kwargs.get("tags"),
        testonly = kwargs.get("testonly"),
    )
    _library(name, object, header, out_dir, kwargs)

def quillbyte_resources(
        name,
        srcs,
        strip_prefix = "",
        prefix = "",
        exclude = [],
        align = 0,
        zero_terminate = False,
        float_abi = "",
        target = None,
        **kwargs):
    """A cc_library holding a bundle of files found by path.

    The header "`name`.h" declares `name`_find() and, for C++, the namespace
    `name`. Each file of srcs is stored under its path in its package, less
    strip_prefix, under prefix.

    Args:
      name: the cc_library and the bundle (a C name).
      srcs: the files, e.g. glob(["assets/**"]).
      strip_prefix: the folder, within the package, the stored paths start in.
      prefix: a folder put before every stored path.
      exclude: names (or, with '/', paths) to leave out, as glob patterns.
      align: each file's alignment in bytes (0: the program's default).
      zero_terminate: one zero byte after each file, not counted.
      float_abi: as for quillbyte_embed.
      target: a Quillbyte target; by default the target platform's.
      **kwargs: passed on to the cc_library (visibility, tags, ...).
    """
    out_dir = "_quillbyte/" + name
    object = "%s/%s.o" % (out_dir, name)
    header = "%s/%s.h" % (out_dir, name)
    _quillbyte_bundle(
        name = name + "_data",
        srcs = srcs,
        bundle = name,
        strip_prefix = strip_prefix,
        prefix = prefix,
        exclude = exclude,
        align = align,
        zero_terminate = zero_terminate,
        float_abi = float_abi,
        target = target or _target_for_platform(),
        object = object,
        header = header,
        visibility = ["//visibility:private"],
        tags = kwargs.get("tags"),
        testonly = kwargs.get("testonly"),
    )
    _library(name, object, header, out_dir, kwargs)
