"""Python access to a Kelvara bench served by ``kelvara-cli serve`` (or the window's remote access).

``KelvaraClient`` speaks the SCPI commands over a plain TCP socket and needs nothing but the
standard library; ``kelvara_client.instrument.KelvaraBench`` is the same bench as a PyMeasure
instrument.
"""

from .client import KelvaraClient, ScpiError, RunState

__all__ = ["KelvaraClient", "ScpiError", "RunState"]
