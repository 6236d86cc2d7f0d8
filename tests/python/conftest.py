import pytest
import vandrel


def pytest_report_header():
    return f"vandrel: {vandrel.__file__}"


@pytest.fixture
def wc():
    """A fine cache, as most tests use."""
    return vandrel.WaveCache(1e-5)
