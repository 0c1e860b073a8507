// A component in a script of its own, loaded on demand. Not React's lazy with
// Suspense: React holds back the reveal of a suspended boundary by up to
// 300 ms, which would delay what the script's component draws.
import { createElement, useEffect, useState, type ComponentType } from 'react';

export interface LaterComponent<P> {
  // Starts loading the script (once).
  load: () => Promise<ComponentType<P>>;
  // Draws the component once its script has loaded, nothing before.
  Component: ComponentType<P>;
}

export function laterComponent<P extends object>(
  importer: () => Promise<{ default: ComponentType<P> }>,
): LaterComponent<P> {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const load = () => (loading ??= importer().then((m) => (loaded = m.default)));
  function Component(props: P) {
    const [component, setComponent] = useState(() => loaded);
    useEffect(() => {
      if (!component) void load().then((c) => setComponent(() => c));
    }, [component]);
    return component ? createElement(component, props) : null;
  }
  return { load, Component };
}
