"""specprobe: a conformance tester for TOML decoders and encoders.

The executables are installed beside this package (specprobe,
specprobe-toml-decoder, specprobe-toml-encoder). specprobe.adapter puts a
Python TOML library under test without a program of your own:

    specprobe test -worker=decoder \
        -decoder='python3 -m specprobe.adapter decode tomllib:loads --worker'
"""
