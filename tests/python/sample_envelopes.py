"""Arguments that build one envelope of each primitive class, shared by the
tests that walk every class."""
import struct

# Constructor arguments of the parametric shapes, in parameter order.
SHAPE_ARGS = {
    "Gaussian": (0.001, 0.0001, 0.8),
    "GaussianDRAG": (0.001, 0.0001, 0.8, 0.2, 50.0, 0.3),
    "CosineDRAG": (0.001, 0.0002, 0.8, 0.2, 50.0, 0.3),
    "Triangle": (0.0005, 0.0003, 0.7, True),
    "Rect": (0.0002, 0.0004, 0.5),
    "Flattop": (0.0002, 0.0004, 0.00005, 0.00008, 0.9),
    "RippleRect": (0.0002, 0.0004, 0.9, 0.00005, 0.1, 0.05, 0.02, 0.01),
    "PowerSineCosine": (0.0001, 0.0004, 1.0, 2, 1, 1.0, 0.0),
    "GaussianXPower": (0.001, 0.0001, 1.0, 2),
}

# A lone MixExp has no constructor: this stream holds one (start 0, end
# 0.0006, df 5, phase 0.25, dynamical).
CARRIER_STREAM = (struct.pack("<Q", 1) + b"\x0a" + struct.pack("<dddd", 0.0, 0.0006, 5.0, 0.25)
                  + b"\x01")
