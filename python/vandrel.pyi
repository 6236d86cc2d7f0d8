"""Pulse envelopes: build, combine, serialize and decode them into sampled waves.

Type information for the native module. Times, widths and durations are in
the caller's time unit, frequencies (``df``) in cycles per time unit, phases
in radians. Every argument is required and may be passed by keyword.
"""

from abc import ABCMeta, abstractmethod
from collections.abc import Sequence
from typing import (
    Any,
    Never,
    Self,
    SupportsComplex,
    SupportsFloat,
    SupportsIndex,
    TypeAlias,
    overload,
    type_check_only,
)

import numpy as np
import numpy.typing as npt

# Python floats, ints and anything with __float__ or __index__ (NumPy scalars
# included) are accepted where the module takes a real number; a NumPy
# complex number only when its imaginary part is zero (otherwise TypeError,
# as for a Python complex). Integer parameters take integers only; a Python
# float there raises TypeError.
_Real: TypeAlias = SupportsFloat | SupportsIndex
_Complex: TypeAlias = complex | SupportsComplex | SupportsFloat | SupportsIndex
_Int: TypeAlias = SupportsIndex
_Bool: TypeAlias = bool | np.bool_

# Amplitude arrays for align: real ones select the real-amplitude overload,
# anything NumPy reads as complex selects the complex one.
_RealArrayLike: TypeAlias = (
    npt.NDArray[np.floating[Any] | np.integer[Any] | np.bool_] | _Real | Sequence[float]
)
_ComplexArrayLike: TypeAlias = (
    npt.NDArray[np.number[Any] | np.bool_] | complex | _Real | Sequence[complex]
)

# A decoded wave: float32 samples for a real envelope, complex64 for a
# complex one; one-dimensional and writeable, its memory its own (never the
# cache's), alive as long as the array or any view of it.
_Wave: TypeAlias = npt.NDArray[np.float32] | npt.NDArray[np.complex64]

class _Pybind11Type(type):
    """The metaclass of the native classes (a detail of the binding layer)."""

class WaveCache(metaclass=_Pybind11Type):
    """Cache for waveforms. The same envelope might yield both real and complex wave data which will be cached separately."""

    def __init__(self, resolution: _Real) -> None:
        """A cache for one sample grid of step ``resolution``.

        The step must be positive, at least 1e-5 (the time quantum) and
        small enough that it counts its quanta in 64 bits (below about
        9.2e13); otherwise ``ValueError``. Shapes accumulate for the lifetime of the
        cache and are never evicted: create a new cache to start afresh.
        """

    def resolution(self) -> float:
        """Get the resolution of the cache."""

    def __repr__(self) -> str:
        """The resolution and the keys of every cached shape (never the samples)."""

    def __reduce_ex__(self, protocol: _Int) -> tuple[Any, ...]:
        """A cache does not pickle: ``TypeError`` at every protocol."""

# The ABCMeta metaclass is a typing device (the run-time metaclass is the
# binding layer's): with it, type checkers treat the classes that have no
# Python constructor as abstract and report a call such as EnvSum(), which
# raises TypeError at run time. Each such class declares it explicitly.
class AbstractEnvelope(metaclass=ABCMeta):
    """Base of every envelope: primitive shapes, sums, products, shifts and mixes.

    Envelopes are immutable (except that ``+=`` on an ``EnvSum`` appends in
    place). Combine them with ``+`` (envelopes, or the number 0), ``*`` (a
    real or complex number, on either side) and ``>>`` (a time shift).
    """

    # This class, Envelope and the composite classes have no Python
    # constructor: their objects come from operators, copy(), the module
    # functions and unpickling. Each class that has one implements the
    # marker below.
    def __init__(self, *args: Never, **kwargs: Never) -> None: ...
    @abstractmethod
    @type_check_only
    def _python_constructor(self) -> None: ...
    def start(self) -> float:
        """Time at which the envelope's support begins."""

    def end(self) -> float:
        """Time at which the envelope's support ends."""

    def is_complex(self) -> bool:
        """Whether the envelope decodes to complex64 (True) or float32 (False) samples."""

    def copy(self) -> Self:
        """A deep copy: new nodes throughout, a primitive used several times copied once."""

    def __copy__(self) -> Self: ...
    @overload
    def __add__(self, other: _Real) -> Self:
        """``env + 0`` is ``env`` itself; any other number raises ``ValueError``."""

    @overload
    def __add__(self, other: AbstractEnvelope) -> EnvSum:
        """A new flat ``EnvSum``; neither operand changes."""

    @overload
    def __radd__(self, other: _Real) -> Self:
        """``0 + env`` is ``env`` itself, which makes ``sum(envelopes)`` work."""

    @overload
    def __radd__(self, other: AbstractEnvelope) -> EnvSum: ...
    # Unlike +, += takes no number: env += 0 raises TypeError.
    def __iadd__(self, other: AbstractEnvelope) -> EnvSum:  # type: ignore[misc]
        """Appends to an ``EnvSum`` in place; any other envelope gives a new ``EnvSum``."""

    @overload
    def __mul__(self, x: _Real) -> AbstractEnvelope:
        """Scale by a real factor (rounded to float32)."""

    @overload
    def __mul__(self, x: _Complex) -> AbstractEnvelope:
        """Scale by a complex factor; the result is always complex, even for 2 + 0j."""

    @overload
    def __rmul__(self, x: _Real) -> AbstractEnvelope: ...
    @overload
    def __rmul__(self, x: _Complex) -> AbstractEnvelope: ...
    def __rshift__(self, dt: _Real) -> AbstractEnvelope:
        """Delay by ``dt`` (negative values advance)."""

    def __repr__(self) -> str:
        """The tree's structure without parameters, such as ``EnvSum(Gaussian, EnvShift(Rect))``."""

    def __reduce_ex__(self, protocol: _Int) -> tuple[Any, ...]:
        """Pickling: the state is ``serialization(self)``; at protocols 0 and 1 the
        envelope is rebuilt from it by ``deserialization``."""

class Envelope(AbstractEnvelope, metaclass=ABCMeta):
    """Base of the primitive (parametric) shapes."""

class Gaussian(Envelope):
    """Gaussian envelope."""

    def __init__(self, t0: _Real, w: _Real, amp: _Real) -> None:
        """Parameters:
        t0 is the center of Gaussian, w is the width at half maximum, and amp is the amplitude.

        The support is t0 - 3w .. t0 + 3w.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class GaussianDRAG(Envelope):
    """Gaussian envelope shaped with DRAG."""

    def __init__(self, t0: _Real, w: _Real, amp: _Real, coef: _Real, df: _Real, phase: _Real) -> None:
        """Parameters:
        t0 is the center of Gaussian, w is the width at half maximum, and amp is the amplitude.
        Mathmatical formula: [Gaussin(t0, w, amp) + i * coef * GaussinDeriv(t0, w, amp)] * exp(i * (-2* pi * df * t + phase))

        Complex. The carrier is referenced to t = 0, so shifted copies stay
        phase-coherent. The support is t0 - 3w .. t0 + 3w.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class CosineDRAG(Envelope):
    """Cosine envelope shaped with DRAG."""

    def __init__(self, t0: _Real, w: _Real, amp: _Real, coef: _Real, df: _Real, phase: _Real) -> None:
        """Parameters:
        t0 is the center of Cosine, w is the width of Cosine, and amp is the amplitude.
        Mathmatical formula: [Cosine(t0, w, amp) + i * coef * CosineDeriv(t0, w, amp)] * exp(i * (-2* pi * df * t + phase))

        Complex; a raised cosine over t0 - w/2 .. t0 + w/2.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class Triangle(Envelope):
    """Triangle envelope."""

    def __init__(self, t0: _Real, tlen: _Real, amp: _Real, fall: _Bool) -> None:
        """Parameters:
        t0 is the start of Triangle, tlen is the duriation, amp is the amplitude and fall indicates whether the Triangle is falling or rising.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class Rect(Envelope):
    """Rectangle envelope."""

    def __init__(self, t0: _Real, tlen: _Real, amp: _Real) -> None:
        """Parameters:
        t0 is the start of Rectangle, tlen is the duriation, and amp is the amplitude.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class Flattop(Envelope):
    """Rectangular envelope convolved with Gaussian kernel."""

    def __init__(self, t0: _Real, tlen: _Real, w_left: _Real, w_right: _Real, amp: _Real) -> None:
        """Parameters:
        t0 is the start of Rect, tlen is the duriation, and amp is the amplitude.
        w_left(w_right) is the width of Gaussian kernel to convolve the left(right) edge of Rect.

        Note that amp comes last. The support is t0 - 3 w_left .. t0 + tlen + 3 w_right.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class RippleRect(Envelope):
    """Rectangular envelope with ripples convolved with Gaussian kernel."""

    def __init__(
        self,
        t0: _Real,
        tlen: _Real,
        amp: _Real,
        w: _Real,
        ripple0: _Real,
        ripple1: _Real,
        ripple2: _Real,
        ripple3: _Real,
    ) -> None:
        """Parameters:
        t0 is the start of Rect, tlen is the duriation, and amp is the amplitude.
        ripple0, ripple1, ripple2, ripple3 describe the ripples of the Rect.
        w is the width of Gaussian kernel to convolve the Rect.

        The support is t0 - 3w .. t0 + tlen + 3w.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class PowerSineCosine(Envelope):
    """Envelope with sin and cos power functions."""

    def __init__(self, t0: _Real, tlen: _Real, amp: _Real, m: _Int, n: _Int, k: _Real, phase: _Real) -> None:
        """Parameters:
        t0 is the start, tlen is the duration, amp is the amplitude.
        Mathmatical formula: (sin(k*pi*t/T+phase)^m)*(cos(k*pi*t/T+phase)^n)

        m and n are integers.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class GaussianXPower(Envelope):
    """Gaussian envelope multiplied by x^m."""

    def __init__(self, t0: _Real, w: _Real, amp: _Real, m: _Int) -> None:
        """Parameters:
        t0 is the center, w is the width at half maximum, amp is the amplitude.
        Mathmatical formula: Gaussian(t0, w) * x^m

        m is an integer.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class Custom(Envelope):
    """Custom envelope from arbitrary waveform data."""

    def __init__(self, start: _Real, dt: _Real, data: npt.NDArray[Any]) -> None:
        """Custom envelope from arbitrary waveform.
        Parameters:
        start is the start time, dt is the sample interval of the input data, and data is a 1-D numeric array (float32/float64/complex64/complex128 and other integer or boolean dtypes are accepted via promotion).

        data must be a NumPy array (a list raises TypeError). Complex data give
        a complex envelope. The samples are interpolated linearly onto the
        decoding grid.
        """

    @type_check_only
    def _python_constructor(self) -> None: ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class MixExp(AbstractEnvelope, metaclass=ABCMeta):
    """The carrier of an ``EnvMix`` (no Python constructor)."""

    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class EnvMix(AbstractEnvelope, metaclass=ABCMeta):
    """An envelope times its carrier, as built by ``mix`` (no Python constructor)."""

    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class EnvShift(AbstractEnvelope, metaclass=ABCMeta):
    """An envelope delayed by a time shift, as built by ``>>`` (no Python constructor)."""

    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class RealEnvProd(AbstractEnvelope, metaclass=ABCMeta):
    """An envelope times a real factor, as built by ``*`` (no Python constructor)."""

    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class COMPLEXEnvProd(AbstractEnvelope, metaclass=ABCMeta):
    """An envelope times a complex factor, as built by ``*`` (no Python constructor)."""

    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

class EnvSum(AbstractEnvelope, metaclass=ABCMeta):
    """A flat sum of envelopes, as built by ``+``, ``align``, ``split`` and ``mix`` (no Python constructor)."""

    def __iadd__(self, other: AbstractEnvelope) -> Self:  # type: ignore[misc,override]
        """Appends ``other`` (or the children of another ``EnvSum``) to this very sum."""

    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes, /) -> None: ...

@overload
def decode_envelope(env: AbstractEnvelope, wc: WaveCache) -> tuple[float, _Wave]:
    """Decodes the envelope and returns (start_time, wave) where wave is a numpy array (zero-copy view of the internal buffer).
    Start and end are extracted from env.start() and env.end().

    Sample i of wave stands for start_time + i * wc.resolution().
    """

@overload
def decode_envelope(env: AbstractEnvelope, wc: WaveCache, start: _Real, end: _Real) -> tuple[float, _Wave]:
    """Decodes the envelope and returns (start_time, wave) where wave is a numpy array (zero-copy view of the internal buffer).

    The window [start, end) is cut or padded with zeros; with start and end
    on the grid, wave holds (end - start) / wc.resolution() samples.
    """

def serialization(env: AbstractEnvelope) -> bytes:
    """Serializes the envelope to support pickle.dumps."""

def deserialization(serialized: bytes) -> AbstractEnvelope:
    """Serializes the envelope to support pickle.loads.

    Restores an envelope from the bytes of ``serialization`` (a bytes object
    only, not a bytearray).
    """

@overload
def align(env: AbstractEnvelope, dt: npt.ArrayLike) -> EnvSum:
    """FAST aligning the envelope to the given time shifts."""

@overload
def align(env: AbstractEnvelope, dt: npt.ArrayLike, amp: _RealArrayLike) -> EnvSum:
    """FAST aligning the envelope to the given time shifts and real amplitudes."""

@overload
def align(env: AbstractEnvelope, dt: npt.ArrayLike, amp: _ComplexArrayLike) -> EnvSum:
    """FAST aligning the envelope to the given time shifts and complex amplitudes."""

def split(env: AbstractEnvelope, starts: npt.ArrayLike, ends: npt.ArrayLike) -> list[AbstractEnvelope]:
    """Split env according to starts and ends.
    The provided starts and ends must be pre-sorted and have the same length.

    Every top-level pulse must lie wholly inside a block. An empty block
    holds a zero-length, zero-amplitude Rect at its start.
    """

def mix(env: AbstractEnvelope, df: _Real, phase: _Real, dynamical: _Bool) -> AbstractEnvelope:
    """FAST mixing the envelope by the given df and phase.
    dynamical=True means phase keeps 0 at t=0 (i.e. env * exp(i * (-2* pi * df * t + phase)).
    dynamical=False means phase keeps 0 at t=dt(env>>dt) (i.e. env * exp(i * (-2* pi * df * (t - dt) + phase)).
    """
