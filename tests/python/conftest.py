import pytest
import vandrel


@pytest.fixture
def wc():
    """A fine cache, as most tests use."""
    return vandrel.WaveCache(1e-5)
